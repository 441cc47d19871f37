#include "DialogTestSupport.h"
#include "PtyScreen.h"

#include "hostlib/HostBlock.h"
#include "hostlib/Plugin.h"
#include "hostlib/Records.h"
#include "hostlib/dialog/TerminalDialogSupplier.h"
#include "orvui/ui/UI_NodeManager.h"

#include <bit>
#include <chrono>
#include <memory>
#include <optional>

namespace {

using dialogtest::RowOf;
using dialogtest::TerminalScreen;

constexpr int kRows = 24;
constexpr int kCols = 80;

// Key sequences of the xterm description, keypad transmit mode.
constexpr const char* kUp = "\x1bOA";
constexpr const char* kDown = "\x1bOB";
constexpr const char* kShiftTab = "\x1b[Z";

// Selector 38 run by a child process on a pseudo-terminal, with the
// terminal dialog as presenter; the child reports the answer and the record.
class DialogOnPty {
public:
    explicit DialogOnPty(const ImporterDPXPrefsRec& start, int rows = kRows, int cols = kCols) {
        int result[2];
        if (::pipe(result) != 0) throw std::runtime_error("pipe");
        pty_ = std::make_unique<dialogtest::PtyScreen>(rows, cols, [&] {
            ::close(result[0]);
            RunChild(start, result[1]);
        });
        ::close(result[1]);
        resultFd_ = result[0];
    }
    ~DialogOnPty() {
        pty_.reset();
        if (resultFd_ >= 0) ::close(resultFd_);
    }

    void Send(const std::string& keys) { pty_->Send(keys); }
    void Resize(int rows, int cols) { pty_->Resize(rows, cols); }
    bool WaitFor(const std::function<bool(const TerminalScreen&)>& ready) { return pty_->WaitFor(ready); }
    bool WaitForText(const std::string& text) { return pty_->WaitForText(text); }
    const TerminalScreen& Screen() const { return pty_->Screen(); }

    // The child's answer and record, once it has ended.
    bool Finish(int32_t& answer, ImporterDPXPrefsRec& rec) {
        uint8_t buffer[36];
        std::size_t got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < sizeof buffer && std::chrono::steady_clock::now() < end) {
            pty_->Pump(20);
            pollfd p{resultFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const ssize_t n = ::read(resultFd_, buffer + got, sizeof buffer - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
        }
        const int status = pty_->Finish();
        if (got != sizeof buffer) return false;
        std::memcpy(&answer, buffer, 4);
        std::memcpy(&rec, buffer + 4, 32);
        return status == 0;
    }
    // The answer alone; nullopt when the child did not report one.
    std::optional<int32_t> Answer() {
        int32_t answer = -1;
        ImporterDPXPrefsRec rec{};
        if (!Finish(answer, rec)) return std::nullopt;
        return answer;
    }

private:
    static void RunChild(const ImporterDPXPrefsRec& start, int fd) {
        std::string error;
        auto plugin = hostlib::Plugin::Load(IMPORTER_PLUGIN_PATH, error);
        if (!plugin) ::_exit(3);
        orvui::ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(
            boost::make_shared<hostlib::dialog::TerminalDialogSupplier>());
        auto block = hostlib::MakeHostBlock(32);
        std::memcpy(block.get(), &start, 32);
        hostlib::SettingsDialogRecord r;
        r.Put<char*>(0, block.get());
        const int32_t answer = plugin->Call(38, nullptr, r.data());
        uint8_t out[36];
        std::memcpy(out, &answer, 4);
        std::memcpy(out + 4, block.get(), 32);
        if (::write(fd, out, sizeof out) != static_cast<ssize_t>(sizeof out)) ::_exit(4);
        ::close(fd);
    }

    std::unique_ptr<dialogtest::PtyScreen> pty_;
    int resultFd_ = -1;
};

bool DialogShown(const TerminalScreen& s) { return s.Contains("[ OK ]") && s.Contains("[ Cancel ]"); }

TEST(TerminalDialog, PresetChoiceAndTypedValueReachTheStoredRecord) {
    DialogOnPty dialog(dialogtest::Record10());
    // Everything visible is drawn within 80x24, and nothing hidden is.
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        for (const char* text : {"Cineon Settings", "Main Settings", "Preset:", "Full Range", "Converted Black Point:",
                                 "Converted White Point:", "Input Black Point:", "Input White Point:", "Current Gamma:",
                                 "Highlight Rolloff:", "[ ] Logarithmic Conversion", "Units:", "8-bpc (0-255)",
                                 "[ OK ]", "[ Cancel ]", "Enter: OK"})
            if (!s.Contains(text)) return false;
        return RowOf(s, "Input White Point:").find("1023]") != std::string::npos;
    })) << dialog.Screen().Text();
    for (const char* text : {"File Format", "FIDO", "DPX"}) EXPECT_FALSE(dialog.Screen().Contains(text)) << text;

    // Preset: open the list on "Full Range", one up is "Video".
    dialog.Send(" ");
    ASSERT_TRUE(dialog.WaitForText("Over Range")) << dialog.Screen().Text();
    dialog.Send(std::string(kUp) + "\r");
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return RowOf(s, "Input White Point:").find("685]") != std::string::npos &&
               RowOf(s, "Preset:").find("Video") != std::string::npos &&
               RowOf(s, "Converted White Point:").find("235.0000]") != std::string::npos &&
               s.Contains("[x] Logarithmic Conversion") && !s.Contains("Over Range");
    })) << dialog.Screen().Text();

    // Gamma is the fifth field down; a value out of range is refused where
    // the user sees it, and the field keeps its value.
    dialog.Send("\t\t\t\t\t9\r");
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return s.Contains("9 is refused") && RowOf(s, "Current Gamma:").find("1.7000]") != std::string::npos;
    })) << dialog.Screen().Text();

    // Shift-Tab and Tab come back to it; a good value is taken.
    dialog.Send(std::string(kShiftTab) + "\t1.8\t");
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return RowOf(s, "Current Gamma:").find("1.8000]") != std::string::npos &&
               RowOf(s, "Preset:").find("Custom") != std::string::npos;
    })) << dialog.Screen().Text();

    dialog.Send("\r");  // OK
    int32_t answer = -1;
    ImporterDPXPrefsRec stored{};
    ASSERT_TRUE(dialog.Finish(answer, stored));
    EXPECT_EQ(answer, 0);
    auto expected = dialogtest::Record10();
    ApplyPreset(expected, 1);
    expected.gamma = 1.8f;
    EXPECT_EQ(dialogtest::Bytes(stored), dialogtest::Bytes(expected));
}

TEST(TerminalDialog, EscapeCancelsAndLeavesTheRecord) {
    DialogOnPty dialog(dialogtest::Record16());
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return s.Contains("[ Cancel ]") && RowOf(s, "Preset:").find("Custom") != std::string::npos &&
               RowOf(s, "Input White Point:").find("65535]") != std::string::npos;
    })) << dialog.Screen().Text();
    dialog.Send(std::string(" ") + kDown + "\r");  // choose the item below Custom
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) { return !s.Contains("Over Range"); }));
    dialog.Send("\x1b");
    int32_t answer = -1;
    ImporterDPXPrefsRec stored{};
    ASSERT_TRUE(dialog.Finish(answer, stored));
    EXPECT_EQ(answer, 300);
    EXPECT_EQ(dialogtest::Bytes(stored), dialogtest::Bytes(dialogtest::Record16()));
}

// The preset list's empty item stays in the popup (the presets' indices
// count it) but the list moves past it both ways.
TEST(TerminalDialog, PresetListPassesOverItsEmptyItem) {
    DialogOnPty dialog(dialogtest::Record16());
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return DialogShown(s) && RowOf(s, "Preset:").find("Custom") != std::string::npos;
    })) << dialog.Screen().Text();
    dialog.Send(std::string(" ") + kDown + "\r");
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return RowOf(s, "Preset:").find("Standard") != std::string::npos &&
               RowOf(s, "Input White Point:").find("43882]") != std::string::npos && !s.Contains("Over Range");
    })) << dialog.Screen().Text();
    dialog.Send(std::string(" ") + kUp + "\r");
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return RowOf(s, "Preset:").find("Custom") != std::string::npos && !s.Contains("Over Range");
    })) << dialog.Screen().Text();
    dialog.Send("\r");
    int32_t answer = -1;
    ImporterDPXPrefsRec stored{};
    ASSERT_TRUE(dialog.Finish(answer, stored));
    EXPECT_EQ(answer, 0);
    auto expected = dialogtest::Record16();
    ApplyPreset(expected, 0);
    EXPECT_EQ(dialogtest::Bytes(stored), dialogtest::Bytes(expected));
}

// Keys at the ends of the focus order, and Enter in a field being typed in.
struct KeyCase {
    const char* name;
    std::string keys;
    const char* footer;  // shown before the last key; null: not checked
    std::string last;
    int32_t answer;
    float gamma;  // of the record handed back
};

TEST(TerminalDialog, ArrowsStopAtTheEndsAndEnterTakesTheTypedValue) {
    const float start = dialogtest::Record10().gamma;
    const KeyCase cases[] = {
        // Wrapping would put Up on Cancel, where Enter cancels.
        {"Up on the first field stays there", kUp, nullptr, "\r", 0, start},
        // Shift-Tab goes round to Cancel; wrapping Down would go on to Preset.
        {"Down on Cancel stays there", std::string(kShiftTab) + kDown, nullptr, "\r", 300, start},
        {"Enter after typing takes the value, then OK", "\t\t\t\t\t1.8", "Enter: take the value, then OK", "\r", 0,
         1.8f},
        {"Enter after a refused value keeps the dialog open", "\t\t\t\t\t9\r", "9 is refused", "\x1b", 300, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogOnPty dialog(dialogtest::Record10());
        ASSERT_TRUE(dialog.WaitFor(DialogShown)) << dialog.Screen().Text();
        dialog.Send(c.keys);
        if (c.footer) {
            ASSERT_TRUE(dialog.WaitForText(c.footer)) << dialog.Screen().Text();
        }
        dialog.Send(c.last);
        int32_t answer = -1;
        ImporterDPXPrefsRec stored{};
        ASSERT_TRUE(dialog.Finish(answer, stored));
        EXPECT_EQ(answer, c.answer);
        EXPECT_FLOAT_EQ(stored.gamma, c.gamma);
    }
}

// OK on input points that cross is refused where the person sees it; the
// dialog stays open and Escape leaves the record.
TEST(TerminalDialog, RefusedOkShowsWhyAndStaysOpen) {
    ImporterDPXPrefsRec start = dialogtest::Record10();
    start.inputBlackPoint = 500;
    start.inputWhitePoint = 400;
    DialogOnPty dialog(start);
    ASSERT_TRUE(dialog.WaitFor(DialogShown)) << dialog.Screen().Text();
    dialog.Send("\r");
    ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
        return s.Contains("Input Black Point (500) must be below") && s.Contains("Point (400).");
    })) << dialog.Screen().Text();
    dialog.Send("\x1b");
    int32_t answer = -1;
    ImporterDPXPrefsRec stored{};
    ASSERT_TRUE(dialog.Finish(answer, stored));
    EXPECT_EQ(answer, 300);
    EXPECT_EQ(stored.inputBlackPoint, 500);
}

// A window too small for the dialog says so, does nothing the person cannot
// see (Enter there is not OK), and shows the dialog once made larger.
TEST(TerminalDialog, AWindowTooSmallSaysSoUntilEnlarged) {
    const std::pair<int, int> sizes[] = {{24, 40}, {14, 80}};
    for (const auto& [rows, cols] : sizes) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        DialogOnPty dialog(dialogtest::Record10(), rows, cols);
        ASSERT_TRUE(dialog.WaitFor([](const TerminalScreen& s) {
            return s.Contains("too small") && s.Contains("cancel.");
        })) << dialog.Screen().Text();
        EXPECT_FALSE(dialog.Screen().Contains("[ OK ]"));
        dialog.Send("\r");
        ASSERT_TRUE(dialog.WaitForText("fits.")) << dialog.Screen().Text();
        dialog.Resize(kRows, kCols);
        ASSERT_TRUE(dialog.WaitFor(DialogShown)) << dialog.Screen().Text();
        EXPECT_FALSE(dialog.Screen().Contains("too small"));
        dialog.Send("\x1b");
        EXPECT_EQ(dialog.Answer(), 300);
    }
}

} // namespace
