// --no-clobber between runs: two runs writing the same name at once, of
// which exactly one writes the image; the other fails and replaces nothing.
#include "DpxFixture.h"
#include "RunImporthost.h"
#include "TempDir.h"

#include <filesystem>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Exit statuses of two importhost runs started together, "A B".
std::pair<int, int> RunTwo(const std::string& args) {
    const std::string cmd = fmt::format("'{0}' {1} >/dev/null 2>&1 & a=$!; '{0}' {1} >/dev/null 2>&1 & b=$!; "
                                        "wait $a; ea=$?; wait $b; echo $ea $?",
                                        IMPORTHOST_PATH, args);
    FILE* p = popen(cmd.c_str(), "r");
    int a = -1, b = -1;
    if (p) {
        if (std::fscanf(p, "%d %d", &a, &b) != 2) a = b = -1;
        pclose(p);
    }
    return {a, b};
}

TEST(NoClobberRace, OneOfTwoRunsWritesTheImage) {
    TempDir dir;
    fixture::PictureRecipe big;
    big.width = 2048;
    big.height = 1556;
    big.WriteTo(dir / "big.dpx");
    const fs::path out = dir / "out.png";
    for (int round = 0; round < 4; ++round) {
        fs::remove(out);
        const auto [a, b] = RunTwo(fmt::format("convert --no-clobber '{}' '{}'", std::string(dir / "big.dpx"),
                                               out.string()));
        EXPECT_TRUE((a == 0 && b == 1) || (a == 1 && b == 0)) << "round " << round << ": " << a << " " << b;
        EXPECT_GT(fs::file_size(out), 0u);
    }
}

} // namespace
