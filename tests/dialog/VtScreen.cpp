/*
 * Interprets terminal output byte by byte and applies it to a grid of single-byte characters. Feed
 * is a state machine: printable bytes go to Put, while control sequences gather their parameters
 * in params_ until the final byte hands them to Csi. Both work on the same cursor, scrolling
 * region and pending-wrap flag. The searches read the grid as it stands. Each row must stay
 * exactly cols_ characters long and the cursor inside the grid, because Put indexes both without
 * checking.
 */
#include "VtScreen.h"

#include <algorithm>
#include <cstdlib>

namespace dialogtest {

VtScreen::VtScreen(int rows, int cols)
    : rows_(rows), cols_(cols), grid_(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(cols), ' ')),
      bottom_(rows - 1) {}

// Unchecked: r must lie in 0 to rows_ - 1.
std::string VtScreen::Row(int r) const { return grid_[static_cast<std::size_t>(r)]; }

std::string VtScreen::Text() const {
    std::string out;
    for (const auto& row : grid_) out += row + "\n";
    return out;
}

int VtScreen::FindRow(std::string_view s) const {
    for (int r = 0; r < rows_; ++r)
        if (grid_[static_cast<std::size_t>(r)].find(s) != std::string::npos) return r;
    return -1;
}

// Returns the i-th parameter, counted from 0, or the fallback when it is absent or empty. With
// params_ "5;10", Param(1, 1) skips past the semicolon and gives 10; with ";10", Param(0, 1) gives
// 1. A private marker in front is dropped first, so "?1049" reads as 1049. An explicit 0 is
// returned as 0, and callers have to cope with it.
int VtScreen::Param(std::size_t i, int fallback) const {
    std::string p = params_;
    if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '=')) p.erase(0, 1);
    std::size_t start = 0;
    for (std::size_t k = 0; k < i; ++k) {
        start = p.find(';', start);
        if (start == std::string::npos) return fallback;
        ++start;
    }
    const std::size_t end = p.find(';', start);
    const std::string v = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (v.empty()) return fallback;
    return std::atoi(v.c_str());
}

void VtScreen::Clamp() {
    r_ = std::clamp(r_, 0, rows_ - 1);
    c_ = std::clamp(c_, 0, cols_ - 1);
}

// Needs 0 <= top <= bottom < rows_. For top 2 and bottom 9, removing row 2 moves rows 3 to 9 up by
// one, and the blank inserted at 9 puts the rows below the region back in place, so the grid keeps
// its height.
void VtScreen::ScrollUp(int top, int bottom, int n) {
    for (int k = 0; k < n; ++k) {
        grid_.erase(grid_.begin() + top);
        grid_.insert(grid_.begin() + bottom, std::string(static_cast<std::size_t>(cols_), ' '));
    }
}

void VtScreen::ScrollDown(int top, int bottom, int n) {
    for (int k = 0; k < n; ++k) {
        grid_.erase(grid_.begin() + bottom);
        grid_.insert(grid_.begin() + top, std::string(static_cast<std::size_t>(cols_), ' '));
    }
}

// Only the region's bottom row scrolls. A cursor below the region moves down and stops at the last
// row of the screen.
void VtScreen::LineFeed() {
    wrapPending_ = false;
    if (r_ == bottom_) ScrollUp(top_, bottom_, 1);
    else if (r_ < rows_ - 1) ++r_;
}

void VtScreen::Put(char c) {
    const char set = shifted_ ? g1_ : g0_;
    if (set == '0') {
        switch (c) {
        case 'q': c = '-'; break;
        case 'x': c = '|'; break;
        case 'l': case 'k': case 'm': case 'j': case 't': case 'u': case 'v': case 'w': case 'n': c = '+'; break;
        default: break;
        }
    }
    // Filling the last column leaves the cursor there, and the wrap waits for the next character.
    // In 80 columns, a character at column 79 sets the flag and the next one lands in column 0 a
    // row down. Wrapping at once would scroll the screen whenever the bottom right corner is
    // drawn.
    if (wrapPending_) {
        c_ = 0;
        LineFeed();
    }
    grid_[static_cast<std::size_t>(r_)][static_cast<std::size_t>(c_)] = c;
    // Stored after translation. The characters - | + are not translated again, so repeating a line
    // piece gives the same result.
    last_ = c;
    if (c_ == cols_ - 1) wrapPending_ = true;
    else ++c_;
}

void VtScreen::Csi(char f) {
    const bool priv = !params_.empty() && params_[0] == '?';
    // The cursor's row before any movement. Scrolling erases and inserts rows, which can
    // invalidate this reference, so the scrolling cases must not use it.
    auto& row = grid_[static_cast<std::size_t>(r_)];
    const int n = std::max(1, Param(0, 1));
    // Repeating goes through Put, which still has to see a wrap left pending by the character
    // before it.
    if (f != 'b') wrapPending_ = false;
    switch (f) {
    // Positions count from 1 on the wire and from 0 here; a parameter of 0 becomes -1 and Clamp
    // brings it back to 0.
    case 'H': case 'f': r_ = Param(0, 1) - 1; c_ = Param(1, 1) - 1; Clamp(); break;
    case 'A': r_ -= n; Clamp(); break;
    case 'B': r_ += n; Clamp(); break;
    case 'C': c_ += n; Clamp(); break;
    case 'D': c_ -= n; Clamp(); break;
    case 'E': r_ += n; c_ = 0; Clamp(); break;
    case 'F': r_ -= n; c_ = 0; Clamp(); break;
    case 'G': case '`': c_ = Param(0, 1) - 1; Clamp(); break;
    case 'd': r_ = Param(0, 1) - 1; Clamp(); break;
    // Tab stops lie every 8 columns: from column 10, two tabs forward give (1 + 2) * 8 = 24.
    case 'I': c_ = std::min(cols_ - 1, (c_ / 8 + n) * 8); break;
    // Between stops, the first step back only reaches the stop on the left: column 10 goes to 8,
    // but column 16 also goes to 8.
    case 'Z': c_ = std::max(0, (c_ / 8 - (c_ % 8 == 0 ? n : n - 1)) * 8); break;
    case 'J': {
        const int mode = Param(0, 0);
        if (mode == 0) {
            row.replace(static_cast<std::size_t>(c_), std::string::npos, static_cast<std::size_t>(cols_ - c_), ' ');
            for (int r = r_ + 1; r < rows_; ++r) grid_[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(cols_), ' ');
        } else if (mode == 1) {
            // The cursor's own cell is erased too, hence c_ + 1: at column 4, columns 0 to 4 are
            // blanked.
            row.replace(0, static_cast<std::size_t>(c_ + 1), static_cast<std::size_t>(c_ + 1), ' ');
            for (int r = 0; r < r_; ++r) grid_[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(cols_), ' ');
        } else {
            for (auto& line : grid_) line.assign(static_cast<std::size_t>(cols_), ' ');
        }
        break;
    }
    case 'K': {
        const int mode = Param(0, 0);
        if (mode == 0) row.replace(static_cast<std::size_t>(c_), std::string::npos, static_cast<std::size_t>(cols_ - c_), ' ');
        else if (mode == 1) row.replace(0, static_cast<std::size_t>(c_ + 1), static_cast<std::size_t>(c_ + 1), ' ');
        else row.assign(static_cast<std::size_t>(cols_), ' ');
        break;
    }
    case 'X': row.replace(static_cast<std::size_t>(c_), static_cast<std::size_t>(std::min(n, cols_ - c_)),
                          static_cast<std::size_t>(std::min(n, cols_ - c_)), ' ');
        break;
    case 'P': {
        const int k = std::min(n, cols_ - c_);
        row.erase(static_cast<std::size_t>(c_), static_cast<std::size_t>(k));
        // Padding on the right restores the row's width after the deletion.
        row.append(static_cast<std::size_t>(k), ' ');
        break;
    }
    case '@': {
        const int k = std::min(n, cols_ - c_);
        row.insert(static_cast<std::size_t>(c_), static_cast<std::size_t>(k), ' ');
        // Cuts off what the insertion pushed past the right edge.
        row.resize(static_cast<std::size_t>(cols_));
        break;
    }
    // Ignored outside the region. The count is capped at the rows left: with the cursor on row 7
    // and bottom_ 9, at most 3.
    case 'L': if (r_ >= top_ && r_ <= bottom_) ScrollDown(r_, bottom_, std::min(n, bottom_ - r_ + 1)); break;
    case 'M': if (r_ >= top_ && r_ <= bottom_) ScrollUp(r_, bottom_, std::min(n, bottom_ - r_ + 1)); break;
    case 'S': ScrollUp(top_, bottom_, n); break;
    case 'T': ScrollDown(top_, bottom_, n); break;
    case 'r':
        top_ = std::clamp(Param(0, 1) - 1, 0, rows_ - 1);
        // Clamping against the new top_ keeps the region at least one row high, as the scrolling
        // functions require. "3;10" gives rows 2 to 9, and a missing second parameter means the
        // last row.
        bottom_ = std::clamp(Param(1, rows_) - 1, top_, rows_ - 1);
        r_ = 0;
        c_ = 0;
        break;
    case 'b':
        for (int k = 0; k < n; ++k) Put(last_);
        break;
    case 'h':
        // There is one grid for both screens, so entering the alternate screen blanks it and the
        // earlier text is not kept.
        if (priv && (Param(0, 0) == 1049 || Param(0, 0) == 47 || Param(0, 0) == 1047))
            for (auto& line : grid_) line.assign(static_cast<std::size_t>(cols_), ' ');
        break;
    default: break;  // attributes, modes, reports
    }
}

// The parser's state lives in members, so a sequence may be split between two calls.
void VtScreen::Feed(std::string_view bytes) {
    for (char ch : bytes) {
        const unsigned char u = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::kEsc:
            // Set first, so that an escape not handled below swallows one byte and returns to
            // text.
            state_ = State::kText;
            if (ch == '[') {
                state_ = State::kCsi;
                params_.clear();
            } else if (ch == ']') {
                state_ = State::kOsc;
            } else if (ch == '(' || ch == ')') {
                state_ = State::kCharset;
                charsetTarget_ = ch;
            } else if (ch == '7') {
                savedR_ = r_;
                savedC_ = c_;
            } else if (ch == '8') {
                r_ = savedR_;
                c_ = savedC_;
                wrapPending_ = false;
            } else if (ch == 'M') {
                wrapPending_ = false;
                // The reverse of LineFeed: at the region's top the rows move down instead of the
                // cursor moving up.
                if (r_ == top_) ScrollDown(top_, bottom_, 1);
                else if (r_ > 0) --r_;
            } else if (ch == 'D') {
                LineFeed();
            } else if (ch == 'E') {
                c_ = 0;
                LineFeed();
            } else if (ch == 'c') {
                for (auto& line : grid_) line.assign(static_cast<std::size_t>(cols_), ' ');
                r_ = c_ = 0;
            }
            continue;
        case State::kCsi:
            if ((u >= 0x30 && u <= 0x3F) || u == ' ' || u == '!' || u == '"' || u == '$' || u == '\'') {
                params_.push_back(ch);
            } else {
                state_ = State::kText;
                Csi(ch);
            }
            continue;
        case State::kOsc:
            if (ch == '\a') state_ = State::kText;
            else if (ch == '\x1b') state_ = State::kEsc;  // ESC \ ends it; the escape state drops the backslash
            continue;
        case State::kCharset:
            (charsetTarget_ == '(' ? g0_ : g1_) = ch;
            state_ = State::kText;
            continue;
        case State::kText: break;
        }
        if (utf8Left_ > 0) {
            // A multi-byte character becomes one '?' in one column, put when its last continuation
            // byte arrives.
            if ((u & 0xC0) == 0x80 && --utf8Left_ == 0) Put('?');
            continue;
        }
        if (u >= 0x80) {
            // The lead byte tells how many bytes follow: 0xE2 sets 2. A stray continuation byte
            // gives 0 and is shown as '?' at once.
            utf8Left_ = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
            if (utf8Left_ == 0) Put('?');
            continue;
        }
        switch (ch) {
        case '\x1b': state_ = State::kEsc; break;
        case '\r': c_ = 0; wrapPending_ = false; break;
        case '\n': case '\v': case '\f': LineFeed(); break;
        case '\b': if (c_ > 0) --c_; wrapPending_ = false; break;
        case '\t': c_ = std::min(cols_ - 1, (c_ / 8 + 1) * 8); break;
        case '\x0e': shifted_ = true; break;
        case '\x0f': shifted_ = false; break;
        default:
            if (u >= 0x20 && u < 0x7F) Put(ch);
            break;
        }
    }
}

} // namespace dialogtest
