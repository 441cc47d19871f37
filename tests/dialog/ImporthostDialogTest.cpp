// importhost settings in a terminal: the dialog names the clip, explains the
// focused field, and shows the converted points as --show does.
#include "DpxFixture.h"
#include "PtyScreen.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

namespace {

using dialogtest::RowOf;
using dialogtest::TerminalScreen;

// importhost with these arguments on a pseudo-terminal of 80x24.
std::unique_ptr<dialogtest::PtyScreen> OnPty(std::vector<std::string> args) {
    args.insert(args.begin(), IMPORTHOST_PATH);
    return std::make_unique<dialogtest::PtyScreen>(24, 80, fixture::Exec(std::move(args)));
}

// importhost's standard output and its exit status.
std::pair<int, std::string> RunImporthost(const std::string& args) {
    std::string out;
    FILE* p = ::popen((std::string("'") + IMPORTHOST_PATH + "' " + args + " 2>&1").c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool DialogShown(const TerminalScreen& s) { return s.Contains("[ OK ]") && s.Contains("[ Cancel ]"); }

TEST(ImporthostDialog, NamesTheClipAndExplainsTheFocusedField) {
    TempDir dir;
    const std::string clip = dir / "c.dpx";
    fixture::PictureRecipe{}.WriteTo(clip);
    auto dialog = OnPty({"settings", clip});
    ASSERT_TRUE(dialog->WaitFor(DialogShown)) << dialog->Screen().Text();
    EXPECT_TRUE(dialog->Screen().Contains("Clip: " + clip)) << dialog->Screen().Text();

    // A fragment of each field's help, in the order Tab visits them from the
    // preset popup; each is waited for before the next Tab.
    const char* const helps[] = {
        "A named set of the settings below",
        "The output level for the input black point",
        "The output level for the input white point",
        "The file's code value for black",
        "The file's code value for white",
        "The curve between the two points",
        "Log only: highlights bend softly into white",
        "Reads the codes as printing density",
        "The scale the converted points are shown and typed",
    };
    for (const char* help : helps) {
        if (help != helps[0]) dialog->Send("\t");
        ASSERT_TRUE(dialog->WaitForText(help)) << help << "\n" << dialog->Screen().Text();
    }
    dialog->Send("\x1b");
    EXPECT_EQ(dialog->Finish(), 3);
}

TEST(ImporthostDialog, ConvertedPointsShowInTheDialogsUnits) {
    for (const char* units : {"8bpc", "16bpc", "decimal"}) {
        SCOPED_TRACE(units);
        TempDir dir;
        const std::string clip = dir / "c.dpx";
        fixture::PictureRecipe{}.WriteTo(clip);
        ASSERT_EQ(RunImporthost("settings '" + clip + "' --preset video --set units=" + units + " --ok").first, 0);

        const auto [status, shown] = RunImporthost("settings --show '" + clip + "'");
        ASSERT_EQ(status, 0) << shown;
        // "output BLACK..WHITE in UNITS,"
        const auto from = shown.find("output "), dots = shown.find("..", from), in = shown.find(" in ", dots),
                   end = shown.find(',', in);
        ASSERT_NE(end, std::string::npos) << shown;
        const std::string black = shown.substr(from + 7, dots - from - 7), white = shown.substr(dots + 2, in - dots - 2),
                          unitsItem = shown.substr(in + 4, end - in - 4);

        auto dialog = OnPty({"settings", clip});
        ASSERT_TRUE(dialog->WaitFor([&](const TerminalScreen& s) {
            return DialogShown(s) && RowOf(s, "Converted Black Point:").find(" " + black + "]") != std::string::npos &&
                   RowOf(s, "Converted White Point:").find(" " + white + "]") != std::string::npos &&
                   RowOf(s, "Units:").find(unitsItem) != std::string::npos;
        })) << shown << "\n" << dialog->Screen().Text();
        dialog->Send("\x1b");
        EXPECT_EQ(dialog->Finish(), 3);
    }
}

} // namespace
