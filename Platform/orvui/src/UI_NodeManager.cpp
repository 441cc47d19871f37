#include "orvui/ui/UI_NodeManager.h"

#include <mutex>

namespace orvui::drawbot {
SupplierInterface::~SupplierInterface() = default;
} // namespace orvui::drawbot

namespace orvui::ui {
namespace {

struct ManagerState {
    std::mutex mutex;
    drawbot::SupplierPtr supplier;
};

ManagerState& State() {
    static ManagerState state;
    return state;
}

} // namespace

UI_NodeManager& UI_NodeManager::Get(bool) {
    static UI_NodeManager manager;
    return manager;
}

drawbot::SupplierPtr UI_NodeManager::GetDefaultDrawSupplier() const {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.supplier;
}

void UI_NodeManager::SetDefaultDrawSupplier(drawbot::SupplierPtr supplier) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.supplier = std::move(supplier);
}

} // namespace orvui::ui
