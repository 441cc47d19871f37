#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dialogtest {

// Just enough of an xterm to read back what a curses program drew: cursor
// movement, erasing, insert and delete, scrolling regions and the line
// drawing set (shown as + - |). Attributes are ignored.
class VtScreen {
public:
    VtScreen(int rows, int cols);
    void Feed(std::string_view bytes);

    std::string Row(int r) const;
    std::string Text() const;  // all rows, each ended by a newline
    bool Contains(std::string_view s) const { return Text().find(s) != std::string::npos; }
    // The row holding s, or -1.
    int FindRow(std::string_view s) const;

private:
    void Put(char c);
    void Csi(char final);
    void LineFeed();
    void ScrollUp(int top, int bottom, int n);
    void ScrollDown(int top, int bottom, int n);
    int Param(std::size_t i, int fallback) const;
    void Clamp();

    int rows_, cols_;
    std::vector<std::string> grid_;
    int r_ = 0, c_ = 0, savedR_ = 0, savedC_ = 0;
    int top_ = 0, bottom_;
    bool wrapPending_ = false;
    char g0_ = 'B', g1_ = '0';
    bool shifted_ = false;
    char last_ = ' ';
    enum class State { kText, kEsc, kCsi, kOsc, kCharset } state_ = State::kText;
    char charsetTarget_ = '(';
    std::string params_;
    int utf8Left_ = 0;
};

} // namespace dialogtest
