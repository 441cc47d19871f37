#include "OutputAlpha.h"

#include "hostlib/importer/HeaderPeek.h"

#include <atomic>

namespace {

bool FileHasAlpha(const std::string& path) {
    std::string why;
    const auto header = hostlib::importer::PeekHeader(path, why);
    return header && hostlib::importer::HasAlpha(*header);
}

} // namespace

bool OutputHasAlpha(const ShotInput& input, int threads) {
    if (!input.IsSequence())
        return !input.frames.empty() && input.frames[0].exists && FileHasAlpha(input.frames[0].path);
    const auto shot = hostlib::ResolveSequence(*input.pattern, std::nullopt);
    std::atomic<bool> found{false};
    RunParallel(
        shot.frames.size(), threads,
        [&](std::size_t i) {
            if (shot.frames[i].exists && FileHasAlpha(shot.frames[i].path)) found = true;
        },
        &found);
    return found;
}
