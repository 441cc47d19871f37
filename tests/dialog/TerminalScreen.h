/*
 * Keeps a program's terminal output as a grid of cells that tests can search. Bytes go through
 * Feed into libvterm, which holds the cells, cursor and modes; nothing is cached here. Row asks
 * libvterm for the cells afresh and turns them into UTF-8, and Text, Contains and FindRow build on
 * Row, so an answer reflects the bytes fed so far.
 */
#pragma once
// What a program drew on a terminal, as a terminal emulator (libvterm) reads
// its output: rows of UTF-8 text, attributes left out.
#include <vterm.h>

#include <memory>
#include <string>
#include <string_view>

namespace dialogtest {

class TerminalScreen {
public:
    TerminalScreen(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        // Without the alternate buffer a full-screen program's switch to it would have no separate
        // screen to draw on.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }

    void Feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
    void Resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        vterm_set_size(vt_.get(), rows, cols);
    }
    int Rows() const { return rows_; }

    std::string Row(int r) const {
        std::string out;
        for (int c = 0; c < cols_;) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0) out += ' ';
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(out, cell.chars[i]);
            // A wide character covers two columns, so stepping by its width skips the filler cell
            // behind it.
            c += cell.width > 0 ? cell.width : 1;
        }
        return out;
    }
    std::string Text() const {  // all rows, each ended by a newline
        std::string out;
        for (int r = 0; r < rows_; ++r) out += Row(r) + "\n";
        return out;
    }
    // Rows are joined by newlines, so text wrapped over two rows is not found.
    bool Contains(std::string_view s) const { return Text().find(s) != std::string::npos; }
    // The row holding s, or -1.
    int FindRow(std::string_view s) const {
        for (int r = 0; r < rows_; ++r)
            if (Row(r).find(s) != std::string::npos) return r;
        return -1;
    }

private:
    // Encodes one code point: U+2502 takes the three-byte branch and gives E2 94 82.
    static void AppendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    struct Free {
        void operator()(VTerm* vt) const { vterm_free(vt); }
    };
    int rows_, cols_;
    std::unique_ptr<VTerm, Free> vt_;
    // Belongs to vt_ and is freed with it, so it needs no deleter.
    VTermScreen* screen_ = nullptr;
};

} // namespace dialogtest
