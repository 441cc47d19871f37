// info --pixel reads the file's own samples where the importer reads them:
// every depth, packing, descriptor, byte order and alpha element other tools
// write, held to the values beside each file (NAME.ref: channel count, then
// one line of values per pixel, first row first).
#include "KindFiles.h"
#include "RunSeparately.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

TEST(FileSamples, EveryKindOfFileAtItsLastAndAnInnerPixel) {
    int checked = 0;
    for (const fs::path& file : fixture::KindFiles()) {
        if (!fs::exists(file.string() + ".ref")) continue;  // YCbCr: held to its source picture elsewhere
        const fixture::KindReference ref = fixture::ReadKindReference(file);
        const auto channels = static_cast<std::size_t>(ref.channels);
        const auto info = nlohmann::json::parse(RunSeparately("info --json '" + file.string() + "'").out).at(0);
        const int w = info.at("width"), h = info.at("height");
        ASSERT_EQ(ref.pixels.size(), static_cast<std::size_t>(w * h)) << file;
        const std::vector<std::string> names =
            channels <= 2 ? std::vector<std::string>{"Y", "A"} : std::vector<std::string>{"R", "G", "B", "A"};
        for (auto [x, y] : {std::pair{w - 1, h - 1}, std::pair{std::min(3, w - 1), std::min(1, h - 1)}}) {
            const SplitResult r = RunSeparately(fmt::format("info --json --pixel {},{} '{}'", x, y, file.string()));
            ASSERT_EQ(r.status, 0) << file << "\n" << r.err;
            const auto codes = nlohmann::json::parse(r.out).at(0).at("pixel").at("file");
            ASSERT_FALSE(codes.contains("error")) << file << ": " << codes;
            const bool isFloat = codes.contains("float");
            const double top = isFloat ? 1.0 : std::ldexp(1.0, codes.at("bits").get<int>()) - 1;
            for (std::size_t c = 0; c < channels; ++c) {
                const double want = ref.pixels[static_cast<std::size_t>(y * w + x)].at(c);
                // A luma file's values may be given as R = G = B; a file without alpha is opaque, an
                // alpha file's colour black.
                std::string name = names[c];
                if (!codes.contains(name) && name != "A" && codes.contains("Y")) name = "Y";
                if (!codes.contains(name) && want == (name == "A" ? 1.0 : 0.0)) continue;  // opaque, black
                ASSERT_TRUE(codes.contains(name)) << file.filename() << " has no " << name << ": " << codes;
                const double got = codes.at(name).get<double>() / top;
                // One code of the file's depth: readers widen codes by a shift or a scale.
                EXPECT_NEAR(got, want, isFloat ? 1e-6 : 1.0 / top + 1e-9)
                    << file.filename() << " " << names[c] << " at " << x << "," << y;
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 60);
}

} // namespace
