// Every input that ever broke the importer, replayed through the entry point:
// clips (.dpx, .cin) in every layout, settings blocks (.dpxsettings) as the
// stored record of each small clip. Each gets result codes, no alert, no
// frame it should not, and bounded memory.
#include "RobustnessSupport.h"
#include "SeedClips.h"

#include <algorithm>
#include <fmt/core.h>

namespace {

namespace fs = std::filesystem;

const fs::path kBadFiles = fs::path(IMPORTER_TEST_DATA_DIR) / "bad";

std::vector<fs::path> BadFiles(const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(kBadFiles))
        if (e.path().extension() == extension) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(BadFiles, ClipsAnswerResultCodesWithBoundedMemory) {
    std::vector<fs::path> clips = BadFiles(".dpx");
    const auto cineon = BadFiles(".cin");
    clips.insert(clips.end(), cineon.begin(), cineon.end());
    ASSERT_FALSE(clips.empty());
    for (const auto& path : clips) {
        const auto bytes = robustness::ReadBytes(path);
        robustness::Drive(bytes, {}, path.filename().string());
    }
}

TEST(BadFiles, SettingsBlocksAnswerResultCodes) {
    const auto blocks = BadFiles(".dpxsettings");
    ASSERT_FALSE(blocks.empty());
    const auto clips = fuzzhost::SmallClips();
    for (const auto& path : blocks) {
        fuzzhost::DriveOptions options;
        options.storedRecord = robustness::ReadBytes(path);
        options.settingsDefaults = true;
        for (std::size_t i = 0; i < clips.size(); ++i)
            robustness::Drive(clips[i], options, fmt::format("{} on small clip {}", path.filename().string(), i));
    }
}

} // namespace
