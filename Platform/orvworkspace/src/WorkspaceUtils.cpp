#include "orvworkspace/workspace/WorkspaceUtils.h"

#include <mutex>

namespace orvworkspace::workspace {
namespace {

struct MainWindow {
    std::mutex mutex;
    TopLevelWindowPtr window;
};

MainWindow& State() {
    static MainWindow state;
    return state;
}

} // namespace

TopLevelWindowPtr WorkspaceUtils::FindMainTopLevelWindow() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.window;
}

void WorkspaceUtils::SetMainTopLevelWindow(TopLevelWindowPtr window) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.window = std::move(window);
}

} // namespace orvworkspace::workspace
