#include "hostlib/dialog/TerminalDialogSupplier.h"

#include "hostlib/dialog/DialogRows.h"
#include "hostlib/dialog/InterruptCatcher.h"
#include "orvui/controls/UI_Checkbox.h"
#include "orvui/controls/UI_GroupBox.h"
#include "orvui/controls/UI_NumberEdit.h"
#include "orvui/controls/UI_Popup.h"
#include "orvui/controls/UI_RadioButton.h"
#include "orvui/ui/UI_NodeManager.h"
#include "ZRTFoundation/StringUtils.h"

#include <boost/make_shared.hpp>
#include <ncurses.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

namespace hostlib::dialog {
namespace {

using namespace orvui;
using detail::DialogRow;
using detail::FitText;
using detail::IsSeparator;
using detail::NodeText;
using detail::TextWidth;

constexpr int kEditWidth = 14;        // "[" + 12 + "]"
constexpr int kMinPopupWidth = 14;
constexpr int kMaxEntryLength = 24;
constexpr int kCtrlC = 3;
constexpr int kEscape = 27;
constexpr int kHelpLines = 2;
constexpr int kMessageLines = 2;
constexpr int kKeyWaitMs = 100;  // how soon a SIGINT is noticed while no key comes

// The footer: the keys of what the person is doing.
const char* const kKeys = "Tab/Shift-Tab/arrows: move  Space: choose/toggle  Enter: OK  Esc: Cancel";
const char* const kEditKeys = "Enter: take the value, then OK  Tab/arrows: take it and move  Esc: undo";
const char* const kListKeys = "Up/Down: move  Enter/Space: choose  Esc: close the list";

using detail::InterruptCatcher;

// Whether the terminal has hung up, after a wait for a key gave nothing.
bool InputGone(int fd) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, 0);
    if (n < 0) return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// One curses screen on the given streams, torn down whatever way the run
// ends, with the character type locale the terminal needs meanwhile.
class CursesSession {
public:
    CursesSession(std::FILE* in, std::FILE* out) {
        if (const char* current = std::setlocale(LC_CTYPE, nullptr)) savedLocale_ = current;
        std::setlocale(LC_CTYPE, "");
        screen_ = newterm(nullptr, out, in);
        if (!screen_) return;
        set_term(screen_);
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        timeout(kKeyWaitMs);
        set_escdelay(40);
        curs_set(0);
    }
    ~CursesSession() {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        std::setlocale(LC_CTYPE, savedLocale_.c_str());
    }
    CursesSession(const CursesSession&) = delete;
    CursesSession& operator=(const CursesSession&) = delete;
    bool Ok() const { return screen_ != nullptr; }

private:
    SCREEN* screen_ = nullptr;
    std::string savedLocale_ = "C";
};

void Put(int y, int x, const std::string& text, int width, attr_t attr = A_NORMAL) {
    if (y < 0 || y >= LINES || x >= COLS || width <= 0) return;
    if (x < 0) return;
    width = std::min(width, COLS - x);
    attron(attr);
    mvaddstr(y, x, FitText(text, width).c_str());
    attroff(attr);
}

void HLine(int y, int x, int n) {
    if (y >= 0 && y < LINES && n > 0 && x >= 0 && x < COLS) mvhline(y, x, ACS_HLINE, std::min(n, COLS - x));
}

void Ch(int y, int x, chtype c) {
    if (y >= 0 && y < LINES && x >= 0 && x < COLS) mvaddch(y, x, c);
}

void Frame(int y, int x, int h, int w) {
    Ch(y, x, ACS_ULCORNER);
    HLine(y, x + 1, w - 2);
    Ch(y, x + w - 1, ACS_URCORNER);
    for (int r = y + 1; r < y + h - 1; ++r) {
        Ch(r, x, ACS_VLINE);
        Ch(r, x + w - 1, ACS_VLINE);
    }
    Ch(y + h - 1, x, ACS_LLCORNER);
    HLine(y + h - 1, x + 1, w - 2);
    Ch(y + h - 1, x + w - 1, ACS_LRCORNER);
}

// Word-wrapped lines of a text, at most maxLines of them.
std::vector<std::string> WrapText(const std::string& text, int width, int maxLines) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flushWord = [&] {
        if (word.empty()) return;
        if (!line.empty() && TextWidth(line) + 1 + TextWidth(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') flushWord();
        else word.push_back(c);
    }
    flushWord();
    if (!line.empty()) lines.push_back(line);
    if (static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<std::size_t>(maxLines));
    return lines;
}

bool IsEntryChar(int ch) { return (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+'; }
bool IsBackspace(int ch) { return ch == KEY_BACKSPACE || ch == 127 || ch == 8; }
bool IsEnter(int ch) { return ch == '\n' || ch == '\r' || ch == KEY_ENTER; }

std::string PopupText(const controls::UI_Popup& popup) {
    const int32_t v = popup.GetValue();
    if (v < 0 || v >= popup.GetItemCount()) return {};
    return ZRT::MakeStdString(popup.GetItems()[static_cast<std::size_t>(v)]);
}

// The end of a name too long for its place, after "...".
std::string FitTail(const std::string& utf8, int width) {
    if (TextWidth(utf8) <= width) return utf8;
    if (width <= 3) return std::string(static_cast<std::size_t>(std::max(0, width)), '.');
    std::size_t start = 0;
    for (int drop = TextWidth(utf8) - (width - 3); drop > 0 && start < utf8.size(); --drop) {
        ++start;
        while (start < utf8.size() && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) ++start;
    }
    return "..." + utf8.substr(start);
}

// The next item from one in a direction that can be chosen; the one itself
// (kept within the items) when there is none.
int StepItem(const controls::UI_Popup& popup, int from, int step) {
    const int n = popup.GetItemCount();
    for (int i = from + step; i >= 0 && i < n; i += step)
        if (!IsSeparator(popup, i)) return i;
    return std::clamp(from, 0, std::max(0, n - 1));
}

// The dialog on the screen and the person's keys turned into user actions.
class TerminalDialog {
public:
    TerminalDialog(ui::UI_Dialog& dialog, int inputFd, std::string subjectLabel, std::string subjectName,
                   const std::map<std::string, std::string>& help)
        : dialog_(dialog), inputFd_(inputFd), subjectLabel_(std::move(subjectLabel)),
          subjectName_(std::move(subjectName)), help_(help) {}

    void Run() {
        Refresh();
        Draw();
        while (!dialog_.IsClosed() && !stop_) {
            const int ch = getch();
            if (InterruptCatcher::Caught()) {
                stop_ = interrupted_ = true;
                return;
            }
            if (ch == ERR) {
                if (InputGone(inputFd_)) return;
                continue;  // no key within the wait
            }
            HandleKey(ch);
            Refresh();
            if (!dialog_.IsClosed() && !stop_) Draw();
        }
    }

    bool Interrupted() const { return interrupted_; }

private:
    // --- model ------------------------------------------------------------

    void Refresh() {
        rows_ = detail::BuildDialogRows(dialog_);
        focus_ = detail::FocusOrder(rows_);
        if (std::find(focus_.begin(), focus_.end(), focused_) == focus_.end())
            focused_ = focus_.empty() ? nullptr : focus_.front();
    }

    // Tab goes round the dialog; the arrows stop at its first and last control.
    void Move(int step, bool wrap) {
        if (focus_.empty()) return;
        auto it = std::find(focus_.begin(), focus_.end(), focused_);
        const int n = static_cast<int>(focus_.size());
        const int i = it == focus_.end() ? 0 : static_cast<int>(it - focus_.begin());
        const int next = wrap ? ((i + step) % n + n) % n : std::clamp(i + step, 0, n - 1);
        focused_ = focus_[static_cast<std::size_t>(next)];
    }

    template <class T>
    T* Focused() const {
        return dynamic_cast<T*>(focused_);
    }

    // A press the dialog answers with an alert (a refused OK) shows it.
    void Press(controls::UI_Button* button) {
        if (!button) return;
        dialog_.ClearAlert();
        button->UserPress();
        if (!dialog_.IsClosed() && !dialog_.GetAlert().empty()) message_ = dialog_.GetAlert();
        dialog_.ClearAlert();
    }

    void Cancel() {
        if (dialog_.GetCancelButton())
            Press(dialog_.GetCancelButton());
        else
            stop_ = true;
    }

    // Confirms the typed entry; false when the field refused it.
    bool Commit() {
        auto* edit = Focused<controls::UI_NumberEdit>();
        editing_ = false;
        if (!edit || buffer_.empty()) return true;
        const std::string typed = buffer_;
        buffer_.clear();
        const auto entry = edit->UserEnterText(typed);
        if (entry.accepted) return true;
        message_ = NodeText(*edit) + " " + typed + " is refused. " + entry.message;
        return false;
    }

    void HandleKey(int ch) {
        message_.clear();
        if (ch == KEY_RESIZE) return;
        if (ch == kCtrlC) {
            stop_ = interrupted_ = true;
            return;
        }
        // Nothing the person cannot see is done, but leaving.
        if (tooSmall_) {
            if (ch == kEscape) Cancel();
            else keyIgnored_ = true;
            return;
        }
        if (listOpen_) return ListKey(ch);
        if (editing_) return EditKey(ch);

        if (ch == '\t') return Move(+1, true);
        if (ch == KEY_BTAB) return Move(-1, true);
        if (ch == KEY_DOWN || ch == KEY_RIGHT) return Move(+1, false);
        if (ch == KEY_UP || ch == KEY_LEFT) return Move(-1, false);
        if (ch == kEscape) return Cancel();
        if (IsEnter(ch)) {
            if (auto* button = Focused<controls::UI_Button>()) return Press(button);
            return Press(dialog_.GetOkButton());
        }
        if (ch == ' ') {
            if (auto* popup = Focused<controls::UI_Popup>()) {
                if (popup->GetItemCount() > 0) {
                    listOpen_ = true;
                    const int v = popup->GetValue();
                    listIndex_ = v >= 0 && v < popup->GetItemCount() && !IsSeparator(*popup, v) ? v
                                                                                              : StepItem(*popup, -1, +1);
                }
            } else if (auto* box = Focused<controls::UI_Checkbox>()) {
                box->UserToggle();
            } else if (auto* radio = Focused<controls::UI_RadioButton>()) {
                radio->UserSelect();
            } else if (auto* button = Focused<controls::UI_Button>()) {
                Press(button);
            }
            return;
        }
        if (auto* edit = Focused<controls::UI_NumberEdit>()) {
            if (IsEntryChar(ch)) {
                editing_ = true;
                buffer_ = std::string(1, static_cast<char>(ch));
            } else if (IsBackspace(ch)) {
                editing_ = true;
                buffer_ = edit->FormatValue();
                if (!buffer_.empty()) buffer_.pop_back();
            }
        }
    }

    void EditKey(int ch) {
        if (IsEntryChar(ch)) {
            if (static_cast<int>(buffer_.size()) < kMaxEntryLength) buffer_.push_back(static_cast<char>(ch));
        } else if (IsBackspace(ch)) {
            if (!buffer_.empty()) buffer_.pop_back();
        } else if (ch == kEscape) {
            editing_ = false;
            buffer_.clear();
        } else if (IsEnter(ch)) {
            if (Commit()) Press(dialog_.GetOkButton());
        } else if (ch == '\t' || ch == KEY_DOWN || ch == KEY_RIGHT) {
            if (Commit()) Move(+1, ch == '\t');
        } else if (ch == KEY_BTAB || ch == KEY_UP || ch == KEY_LEFT) {
            if (Commit()) Move(-1, ch == KEY_BTAB);
        }
    }

    void ListKey(int ch) {
        auto* popup = Focused<controls::UI_Popup>();
        if (!popup) {
            listOpen_ = false;
            return;
        }
        const int n = popup->GetItemCount();
        if (ch == KEY_UP || ch == KEY_BTAB) listIndex_ = StepItem(*popup, listIndex_, -1);
        else if (ch == KEY_DOWN || ch == '\t') listIndex_ = StepItem(*popup, listIndex_, +1);
        else if (ch == KEY_HOME || ch == KEY_PPAGE) listIndex_ = StepItem(*popup, -1, +1);
        else if (ch == KEY_END || ch == KEY_NPAGE) listIndex_ = StepItem(*popup, n, -1);
        else if (ch == kEscape) listOpen_ = false;
        else if (IsEnter(ch) || ch == ' ') {
            listOpen_ = false;
            if (!IsSeparator(*popup, listIndex_)) popup->UserSelect(listIndex_);
        }
    }

    // --- drawing ----------------------------------------------------------

    struct Geometry {
        int valueCol = 0;   // from the inner left edge
        int popupWidth = kMinPopupWidth;
        int neededInner = 0;  // what the controls need
        int innerWidth = 0;
        int boxWidth = 0;
        int boxX = 0;
        int boxY = 0;
        int height = 0;       // of the box, borders included; the footer goes below
        int subjectLines = 0;
        bool fits = false;
    };

    Geometry Measure() const {
        Geometry g;
        for (const auto& row : rows_) {
            if (row.kind != DialogRow::Kind::kControl) continue;
            if (dynamic_cast<controls::UI_Popup*>(row.node) || dynamic_cast<controls::UI_NumberEdit*>(row.node))
                g.valueCol = std::max(g.valueCol, 2 * row.depth + TextWidth(NodeText(*row.node)) + 1);
            if (auto* popup = dynamic_cast<controls::UI_Popup*>(row.node))
                for (const auto& item : popup->GetItems())
                    g.popupWidth = std::max(g.popupWidth, TextWidth(ZRT::MakeStdString(item)) + 4);
        }
        int inner = TextWidth(NodeText(dialog_)) + 6;
        for (const auto& row : rows_) {
            int end = 0;
            switch (row.kind) {
            case DialogRow::Kind::kGroupTop: end = 2 * row.depth + TextWidth(NodeText(*row.node)) + 6; break;
            case DialogRow::Kind::kGroupBottom: break;
            case DialogRow::Kind::kButtons:
                for (auto* b : row.buttons) end += TextWidth(NodeText(*b)) + 6;
                end += 2 * row.depth;
                break;
            case DialogRow::Kind::kControl:
                if (dynamic_cast<controls::UI_Popup*>(row.node)) end = g.valueCol + g.popupWidth;
                else if (dynamic_cast<controls::UI_NumberEdit*>(row.node)) end = g.valueCol + kEditWidth;
                else end = ControlColumn(row, g) + 4 + TextWidth(NodeText(*row.node));
                end += 2 * row.depth;
                break;
            }
            inner = std::max(inner, end);
        }
        g.neededInner = inner;
        // A long name widens the box up to the window, and is cut beyond.
        g.innerWidth = std::max(inner, std::min(TextWidth(SubjectLabel()) + TextWidth(subjectName_), COLS - 4));
        g.boxWidth = g.innerWidth + 4;
        g.subjectLines = subjectName_.empty() ? 0 : 1;
        g.height = 2 + g.subjectLines + static_cast<int>(rows_.size()) + kHelpLines + kMessageLines;
        g.fits = g.boxWidth <= COLS && g.height + 1 <= LINES;
        g.boxX = std::max(0, (COLS - g.boxWidth) / 2);
        g.boxY = std::max(0, (LINES - (g.height + 1)) / 2);
        return g;
    }

    std::string SubjectLabel() const { return subjectLabel_.empty() ? std::string() : subjectLabel_ + ": "; }

    // Checkboxes asked to be indented line up with the fields.
    static int ControlColumn(const DialogRow& row, const Geometry& g) {
        const bool indented = row.node->GetLayoutHints().indent > 0;
        return indented ? std::max(g.valueCol, 2 * row.depth) : 2 * row.depth;
    }

    // Instead of a dialog whose buttons would be cut off.
    void DrawTooSmall(const Geometry& g) {
        erase();
        curs_set(0);
        const std::string text = "The window is too small for the dialog \"" + NodeText(dialog_) + "\": it needs " +
                                 std::to_string(g.neededInner + 4) + " columns and " + std::to_string(g.height + 1) +
                                 " lines, and has " + std::to_string(COLS) + " and " + std::to_string(LINES) +
                                 ". Make the window larger, or press Esc to cancel." +
                                 (keyIgnored_ ? " Other keys do nothing until the dialog fits." : "");
        const int width = std::max(10, COLS - 2);
        const auto lines = WrapText(text, width, std::max(1, LINES));
        const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size(); ++i)
            Put(top + static_cast<int>(i), std::max(0, (COLS - TextWidth(lines[i])) / 2), lines[i], COLS);
        refresh();
    }

    // Where a drawing leaves the text cursor and the focused popup's field;
    // -1 where there is none.
    struct Spots {
        int cursorY = -1, cursorX = -1;
        int popupY = -1, popupX = -1;
    };

    void Draw() {
        const Geometry g = Measure();
        tooSmall_ = !g.fits;
        if (tooSmall_) {
            listOpen_ = false;
            return DrawTooSmall(g);
        }
        keyIgnored_ = false;
        erase();
        DrawBox(g);
        const int firstRowY = g.boxY + 1 + g.subjectLines;
        Spots spots;
        for (std::size_t i = 0; i < rows_.size(); ++i) DrawRow(g, rows_[i], firstRowY + static_cast<int>(i), spots);
        DrawFooter(g, firstRowY + static_cast<int>(rows_.size()));

        if (listOpen_ && spots.popupY >= 0) DrawList(g, spots.popupY, spots.popupX);

        if (spots.cursorY >= 0) {
            curs_set(1);
            move(spots.cursorY, spots.cursorX);
        } else {
            curs_set(0);
        }
        refresh();
    }

    // The frame, the title on it and the name of what the dialog is for.
    void DrawBox(const Geometry& g) {
        Frame(g.boxY, g.boxX, g.height, g.boxWidth);
        const std::string title = " " + NodeText(dialog_) + " ";
        Put(g.boxY, g.boxX + std::max(1, (g.boxWidth - TextWidth(title)) / 2), title,
            std::min(TextWidth(title), g.boxWidth - 2), A_BOLD);
        if (g.subjectLines > 0) {
            const std::string label = SubjectLabel();
            Put(g.boxY + 1, g.boxX + 2, label + FitTail(subjectName_, g.innerWidth - TextWidth(label)), g.innerWidth);
        }
    }

    void DrawRow(const Geometry& g, const DialogRow& row, int y, Spots& spots) {
        const int left = g.boxX + 2;
        for (int l = 0; l < row.depth; ++l) {
            Ch(y, left + 2 * l, ACS_VLINE);
            Ch(y, left + g.innerWidth - 1 - 2 * l, ACS_VLINE);
        }
        const int x = left + 2 * row.depth;
        const int right = left + g.innerWidth - 2 * row.depth;  // one past the usable area
        switch (row.kind) {
        case DialogRow::Kind::kGroupTop: {
            GroupEdge(y, x, right, ACS_ULCORNER, ACS_URCORNER);
            const std::string header = NodeText(*row.node);
            if (!header.empty())
                Put(y, x + 2, " " + header + " ", std::min(TextWidth(header) + 2, right - x - 4), A_BOLD);
            break;
        }
        case DialogRow::Kind::kGroupBottom: GroupEdge(y, x, right, ACS_LLCORNER, ACS_LRCORNER); break;
        case DialogRow::Kind::kButtons: DrawButtons(row, y, x, right); break;
        case DialogRow::Kind::kControl: DrawControl(g, row, y, right, spots); break;
        }
    }

    static void GroupEdge(int y, int x, int right, chtype leftCorner, chtype rightCorner) {
        Ch(y, x, leftCorner);
        HLine(y, x + 1, right - x - 2);
        Ch(y, right - 1, rightCorner);
    }

    // Right-aligned, OK in bold, the focused one in reverse.
    void DrawButtons(const DialogRow& row, int y, int x, int right) {
        int width = 0;
        for (auto* b : row.buttons) width += TextWidth(NodeText(*b)) + 6;
        int bx = std::max(x, right - width);
        for (auto* b : row.buttons) {
            const std::string text = "[ " + NodeText(*b) + " ]";
            const attr_t attr = b == focused_ ? A_REVERSE : (b == dialog_.GetOkButton() ? A_BOLD : A_NORMAL);
            Put(y, bx, text, std::min(TextWidth(text), right - bx), attr);
            bx += TextWidth(text) + 2;
        }
    }

    void DrawControl(const Geometry& g, const DialogRow& row, int y, int right, Spots& spots) {
        const bool focused = row.node == focused_;
        const int left = g.boxX + 2;
        const int x = left + 2 * row.depth;
        const int fieldX = left + g.valueCol;
        if (auto* popup = dynamic_cast<controls::UI_Popup*>(row.node)) {
            Put(y, x, NodeText(*popup), g.valueCol - 2 * row.depth - 1, focused ? A_BOLD : A_NORMAL);
            const std::string text = "[" + FitText(PopupText(*popup), g.popupWidth - 4) + " v]";
            Put(y, fieldX, text, std::min(g.popupWidth, right - fieldX), focused ? A_REVERSE : A_NORMAL);
            if (focused) {
                spots.popupY = y;
                spots.popupX = fieldX;
            }
        } else if (auto* edit = dynamic_cast<controls::UI_NumberEdit*>(row.node)) {
            Put(y, x, NodeText(*edit), g.valueCol - 2 * row.depth - 1, focused ? A_BOLD : A_NORMAL);
            DrawEditField(*edit, focused, y, fieldX, right, spots);
        } else if (auto* box = dynamic_cast<controls::UI_Checkbox*>(row.node)) {
            const int cx = left + ControlColumn(row, g);
            Put(y, cx, std::string(box->GetValue() ? "[x] " : "[ ] ") + NodeText(*box), right - cx,
                focused ? A_REVERSE : A_NORMAL);
        } else if (auto* radio = dynamic_cast<controls::UI_RadioButton*>(row.node)) {
            const int cx = left + ControlColumn(row, g);
            Put(y, cx, std::string(radio->GetValue() ? "(*) " : "( ) ") + NodeText(*radio), right - cx,
                focused ? A_REVERSE : A_NORMAL);
        } else {
            Put(y, x, NodeText(*row.node), right - x);
        }
    }

    // The value right-aligned; while it is edited, what is typed, its end in
    // view and the cursor after it.
    void DrawEditField(const controls::UI_NumberEdit& edit, bool focused, int y, int fieldX, int right, Spots& spots) {
        const int inner = kEditWidth - 2;
        const bool typing = focused && editing_;
        std::string value = typing ? buffer_ : edit.FormatValue();
        if (TextWidth(value) > inner) value = value.substr(value.size() - static_cast<std::size_t>(inner));
        const std::string shown = typing ? FitText(value, inner)
                                         : std::string(static_cast<std::size_t>(inner - TextWidth(value)), ' ') + value;
        Put(y, fieldX, "[" + shown + "]", std::min(kEditWidth, right - fieldX), focused ? A_REVERSE : A_NORMAL);
        if (typing) {
            spots.cursorY = y;
            spots.cursorX = fieldX + 1 + std::min(TextWidth(value), inner - 1);
        }
    }

    // Below the rows: the focused control's help, the message (or the
    // range of the focused field, dimmed), and under the box the keys.
    void DrawFooter(const Geometry& g, int helpY) {
        const int left = g.boxX + 2;
        if (focused_) {
            if (auto it = help_.find(focused_->GetIdentifier()); it != help_.end()) {
                const auto lines = WrapText(it->second, g.innerWidth, kHelpLines);
                for (std::size_t i = 0; i < lines.size(); ++i)
                    Put(helpY + static_cast<int>(i), left, lines[i], TextWidth(lines[i]));
            }
        }
        const int messageY = helpY + kHelpLines;
        std::string message = message_;
        if (message.empty()) {
            if (auto* edit = Focused<controls::UI_NumberEdit>())
                message = "Range: " + edit->DescribeRange().substr(5);  // drop "from "
        }
        const auto lines = WrapText(message, g.innerWidth, kMessageLines);
        for (std::size_t i = 0; i < lines.size(); ++i)
            Put(messageY + static_cast<int>(i), left, lines[i], TextWidth(lines[i]), message_.empty() ? A_DIM : A_BOLD);
        const char* keys = listOpen_ ? kListKeys : editing_ ? kEditKeys : kKeys;
        Put(g.boxY + g.height, std::max(0, (COLS - TextWidth(keys)) / 2), keys, COLS);
    }

    void DrawList(const Geometry& g, int fieldY, int fieldX) {
        auto* popup = Focused<controls::UI_Popup>();
        if (!popup) return;
        const int n = popup->GetItemCount();
        const int h = std::min(n + 2, LINES);
        const int w = std::min(g.popupWidth, COLS - fieldX);
        int y = fieldY + 1;
        if (y + h > LINES) y = std::max(0, fieldY - h);
        int first = 0;
        const int shown = h - 2;
        if (listIndex_ >= shown) first = listIndex_ - shown + 1;
        for (int r = 0; r < h; ++r) Put(y + r, fieldX, "", w);
        Frame(y, fieldX, h, w);
        for (int i = 0; i < shown && first + i < n; ++i) {
            const int index = first + i;
            if (IsSeparator(*popup, index)) {
                HLine(y + 1 + i, fieldX + 1, w - 2);
                continue;
            }
            const std::string text = ZRT::MakeStdString(popup->GetItems()[static_cast<std::size_t>(index)]);
            Put(y + 1 + i, fieldX + 1, " " + text, w - 2, index == listIndex_ ? A_REVERSE : A_NORMAL);
        }
    }

    ui::UI_Dialog& dialog_;
    int inputFd_;
    std::string subjectLabel_;
    std::string subjectName_;
    const std::map<std::string, std::string>& help_;
    std::vector<DialogRow> rows_;
    std::vector<ui::UI_Node*> focus_;
    ui::UI_Node* focused_ = nullptr;
    bool editing_ = false;
    std::string buffer_;
    bool listOpen_ = false;
    int listIndex_ = 0;
    std::string message_;
    bool tooSmall_ = false;
    bool keyIgnored_ = false;  // while too small
    bool stop_ = false;
    bool interrupted_ = false;
};

} // namespace

void TerminalDialogSupplier::RunModal(ui::UI_Dialog& dialog) {
    result_ = ui::DialogResult::kOpen;
    interrupted_ = false;
    refusal_.clear();
    for (const auto& action : opening_) {
        if (dialog.IsClosed()) break;
        if (!ScriptedDialogSupplier::Apply(dialog, action, refusal_)) {
            result_ = ui::DialogResult::kClosed;
            return;
        }
    }
    const InterruptCatcher interrupts;  // outlives the screen: SIGINT is caught until the terminal is restored
    {
        CursesSession session(in_, out_);
        if (!session.Ok()) {
            std::fprintf(stderr, "the dialog cannot be shown: the terminal is not usable\n");
            return;
        }
        TerminalDialog run(dialog, fileno(in_), subjectLabel_, subjectName_, help_);
        run.Run();
        interrupted_ = run.Interrupted();
    }
    result_ = dialog.IsClosed() ? dialog.GetResult() : ui::DialogResult::kClosed;
}

boost::shared_ptr<TerminalDialogSupplier> InstallTerminalDialogIfInteractive() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    auto supplier = boost::make_shared<TerminalDialogSupplier>();
    ui::UI_NodeManager::Get(false).SetDefaultDrawSupplier(supplier);
    return supplier;
}

} // namespace hostlib::dialog
