#include "DialogTestSupport.h"
#include "VtScreen.h"

#include "hostlib/HostBlock.h"
#include "hostlib/Plugin.h"
#include "hostlib/Records.h"
#include "hostlib/dialog/TerminalDialogSupplier.h"
#include "orvui/ui/UI_NodeManager.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;

// Key sequences of the xterm description, keypad transmit mode.
constexpr const char* kUp = "\x1bOA";
constexpr const char* kShiftTab = "\x1b[Z";

// Selector 38 run by a child process on a pseudo-terminal, with the
// terminal dialog as presenter; the child reports the answer and the record.
class DialogOnPty {
public:
    explicit DialogOnPty(const ImporterDPXPrefsRec& start) {
        int result[2];
        if (::pipe(result) != 0) throw std::runtime_error("pipe");
        winsize size{};
        size.ws_row = kRows;
        size.ws_col = kCols;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            ::close(result[0]);
            ::setenv("TERM", "xterm", 1);
            ::unsetenv("LINES");
            ::unsetenv("COLUMNS");
            RunChild(start, result[1]);
            ::_exit(0);
        }
        ::close(result[1]);
        resultFd_ = result[0];
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~DialogOnPty() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (resultFd_ >= 0) ::close(resultFd_);
    }

    void Send(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads what the child draws until the screen satisfies the condition.
    bool WaitFor(const std::function<bool(const dialogtest::VtScreen&)>& ready, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            Pump(20);
            if (ready(screen_)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const dialogtest::VtScreen& s) { return s.Contains(text); });
    }

    // The child's answer and record, once it has ended.
    bool Finish(int32_t& answer, ImporterDPXPrefsRec& rec) {
        uint8_t buffer[36];
        std::size_t got = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < sizeof buffer && std::chrono::steady_clock::now() < end) {
            Pump(20);
            pollfd p{resultFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const ssize_t n = ::read(resultFd_, buffer + got, sizeof buffer - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
        }
        int status = 0;
        reaped_ = ::waitpid(pid_, &status, 0) == pid_;
        if (got != sizeof buffer) return false;
        std::memcpy(&answer, buffer, 4);
        std::memcpy(&rec, buffer + 4, 32);
        return reaped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const dialogtest::VtScreen& Screen() const { return screen_; }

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

    void Pump(int waitMs) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return;
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int resultFd_ = -1;
    bool reaped_ = false;
    dialogtest::VtScreen screen_{kRows, kCols};
};

// The row of a label, and what stands on it.
std::string RowOf(const dialogtest::VtScreen& screen, const std::string& label) {
    const int r = screen.FindRow(label);
    return r < 0 ? std::string() : screen.Row(r);
}

TEST(TerminalDialog, PresetChoiceAndTypedValueReachTheStoredRecord) {
    DialogOnPty dialog(dialogtest::Record10());
    // Everything visible is drawn within 80x24, and nothing hidden is.
    ASSERT_TRUE(dialog.WaitFor([](const dialogtest::VtScreen& s) {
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
    ASSERT_TRUE(dialog.WaitFor([](const dialogtest::VtScreen& s) {
        return RowOf(s, "Input White Point:").find("685]") != std::string::npos &&
               RowOf(s, "Preset:").find("Video") != std::string::npos &&
               RowOf(s, "Converted White Point:").find("235.0000]") != std::string::npos &&
               s.Contains("[x] Logarithmic Conversion") && !s.Contains("Over Range");
    })) << dialog.Screen().Text();

    // Gamma is the fifth field down; a value out of range is refused where
    // the user sees it, and the field keeps its value.
    dialog.Send("\t\t\t\t\t9\r");
    ASSERT_TRUE(dialog.WaitFor([](const dialogtest::VtScreen& s) {
        return s.Contains("9 is refused") && RowOf(s, "Current Gamma:").find("1.7000]") != std::string::npos;
    })) << dialog.Screen().Text();

    // Shift-Tab and Tab come back to it; a good value is taken.
    dialog.Send(std::string(kShiftTab) + "\t1.8\t");
    ASSERT_TRUE(dialog.WaitFor([](const dialogtest::VtScreen& s) {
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
    ASSERT_TRUE(dialog.WaitFor([](const dialogtest::VtScreen& s) {
        return s.Contains("[ Cancel ]") && RowOf(s, "Preset:").find("Custom") != std::string::npos &&
               RowOf(s, "Input White Point:").find("65535]") != std::string::npos;
    })) << dialog.Screen().Text();
    dialog.Send(" \x1bOB\r");  // choose the item below Custom: the empty one
    ASSERT_TRUE(dialog.WaitFor([](const dialogtest::VtScreen& s) { return !s.Contains("Over Range"); }));
    dialog.Send("\x1b");
    int32_t answer = -1;
    ImporterDPXPrefsRec stored{};
    ASSERT_TRUE(dialog.Finish(answer, stored));
    EXPECT_EQ(answer, 300);
    EXPECT_EQ(dialogtest::Bytes(stored), dialogtest::Bytes(dialogtest::Record16()));
}

} // namespace
