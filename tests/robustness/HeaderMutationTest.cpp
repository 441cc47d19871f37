// Every header byte the importer reads, and every 61st byte elsewhere in the
// 2048-byte header, of each bundled sample set in turn to 0x00, 0xFF and
// 0x80, the file then driven through the entry point in every layout: result
// codes, no alert, every frame whole and the memory the file justifies.
#include "RobustnessSupport.h"

#include <algorithm>
#include <fmt/core.h>

namespace {

namespace fs = std::filesystem;

struct Span {
    std::size_t first;
    std::size_t last;  // included
};

// DPX: file information, image information with the first element, pixel
// aspect, time code, frame rate.
constexpr Span kDpxFields[] = {{0, 35}, {768, 851}, {1628, 1635}, {1920, 1923}, {1940, 1943}};
// Cineon: file information, image information with the first channel, data
// format (interleave, packing, paddings), frame rate.
constexpr Span kCineonFields[] = {{0, 31}, {192, 223}, {680, 691}, {1072, 1075}};
constexpr std::size_t kHeaderBytes = 2048;
constexpr std::size_t kStride = 61;
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer checks every byte a frame request fills and copies, many
// times slower than the other builds; it sees the same threads with one value.
constexpr uint8_t kValues[] = {0xFF};
#else
constexpr uint8_t kValues[] = {0x00, 0xFF, 0x80};
#endif

std::vector<std::size_t> Offsets(std::span<const Span> fields) {
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at < kHeaderBytes; ++at) {
        const bool field = std::any_of(fields.begin(), fields.end(), [&](const Span& s) {
            return at >= s.first && at <= s.last;
        });
        if (field || at % kStride == 0) out.push_back(at);
    }
    return out;
}

// Mutates the header of each file and drives it through the entry point.
void MutateHeaders(const std::vector<fs::path>& files) {
    std::size_t cases = 0;
    for (const fs::path& path : files) {
        const auto original = robustness::ReadBytes(path);
        ASSERT_GT(original.size(), kHeaderBytes) << path;
        const bool dpx = path.extension() == ".dpx";
        const auto offsets = Offsets(dpx ? std::span<const Span>(kDpxFields) : std::span<const Span>(kCineonFields));
        for (std::size_t at : offsets) {
            for (uint8_t value : kValues) {
                if (original[at] == value) continue;
                auto file = original;
                file[at] = value;
                robustness::Drive(file, {}, fmt::format("{} byte {} = {:#04x}", path.filename().string(), at, value));
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 0u);
}

TEST(HeaderMutation, EverySampleHeaderByteAtThreeValues) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(IMPORTER_SOURCE_DIR) / "samples"))
        files.push_back(entry.path());
    MutateHeaders(files);
}

// One file of each form the generic rows read: whole-byte, packed and
// filled samples, float, alpha, luma, YCbCr 4:2:2, Cineon words.
TEST(HeaderMutation, EveryKindOfFile) {
    const fs::path kinds = fs::path(IMPORTER_TEST_DATA_DIR) / "kinds";
    std::vector<fs::path> files;
    for (const char* name : {"gm-rgba-8-LSB.dpx", "oiiotool-rgba-uint12-packed.dpx", "gm-rgba-12-MSB.dpx",
                             "oiiotool-rgba-float.dpx", "gm-luma-10-MSB.dpx", "gm-Rec709YCbCr-422-10.dpx",
                             "gm-rgb-10-packed-odd.dpx", "ffmpeg-rgb48le.dpx", "gm-rgb-12.cin", "gm-luma-10.cin"})
        files.push_back(kinds / name);
    MutateHeaders(files);
}

} // namespace
