#pragma once

// A tmux pane's cells as `capture-pane -p -e -N` shows them: UTF-8 text with SGR escape
// sequences, parsed into a character and colours per cell. Colours are numbered as on the PC
// (1 blue, 4 red, 6 brown), so a test can state them as the program's description does,
// whether the program gave them as the terminal's sixteen colours, as the nearest of xterm's
// 256 or in the CGA's exact RGB.

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::e2e {

enum class Colour : int {
    truecolour = -2,  // a 24-bit colour: no PC colour
    terminal_default = -1,
    black = 0,
    blue,
    green,
    cyan,
    red,
    magenta,
    brown,
    light_grey,
    dark_grey,
    light_blue,
    light_green,
    light_cyan,
    light_red,
    light_magenta,
    yellow,
    bright_white,
    // 16 to 255: the terminal's extended palette entries, by their number.
};

inline std::string colour_name(Colour c) {
    static constexpr std::array<std::string_view, 16> names{
        "black",     "blue",          "green",     "cyan",        "red",         "magenta",
        "brown",     "light grey",    "dark grey", "light blue",  "light green", "light cyan",
        "light red", "light magenta", "yellow",    "bright white"};
    int n = int(c);
    if (n >= 0 && n < 16) {
        return std::string(names[size_t(n)]);
    }
    if (c == Colour::terminal_default) {
        return "default";
    }
    if (c == Colour::truecolour) {
        return "24-bit";
    }
    return "palette " + std::to_string(n);
}

struct PaneCell {
    std::string ch = " ";  // one character, UTF-8
    Colour fg = Colour::terminal_default;
    Colour bg = Colour::terminal_default;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool hidden = false;

    bool same_look(const PaneCell& o) const {
        return fg == o.fg && bg == o.bg && bold == o.bold && blink == o.blink &&
               reverse == o.reverse && underline == o.underline && hidden == o.hidden;
    }
    friend bool operator==(const PaneCell&, const PaneCell&) = default;
};

class PaneScreen {
  public:
    PaneScreen(int cols, int rows)
        : cols_(cols), rows_(rows), cells_(size_t(cols) * size_t(rows)) {}

    // `captured` is the output of capture-pane -p -e (with or without -N).
    static PaneScreen parse(std::string_view captured, int cols, int rows) {
        PaneScreen screen(cols, rows);
        PaneCell look;
        int row = 0;
        int col = 0;
        size_t i = 0;
        while (i < captured.size() && row < rows) {
            unsigned char c = static_cast<unsigned char>(captured[i]);
            if (c == '\n') {
                ++row;
                col = 0;
                ++i;
            } else if (c == 0x1b) {
                i = screen.escape(captured, i, look);
            } else {
                size_t length = utf8_length(c);
                if (col < cols) {
                    PaneCell& cell = screen.cells_[size_t(row * cols + col)];
                    cell = look;
                    cell.ch = std::string(captured.substr(i, length));
                }
                ++col;
                i += length;
            }
        }
        return screen;
    }

    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // Rows and columns from 1.
    const PaneCell& at(int row, int col) const {
        return cells_[size_t((row - 1) * cols_ + (col - 1))];
    }

    // The characters of a row from column `from` to `to`, inclusive.
    std::string text(int row, int from = 1, int to = -1) const {
        if (to < 0) {
            to = cols_;
        }
        std::string out;
        for (int c = from; c <= to; ++c) {
            out += at(row, c).ch;
        }
        return out;
    }

    // The row's text without its trailing blanks.
    std::string line(int row) const {
        std::string s = text(row);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    // The last row with anything on it reads `expected` (a shell's prompt waiting), without
    // its trailing blanks.
    bool last_line_is(std::string_view expected) const {
        for (int r = rows_; r >= 1; --r) {
            if (std::string l = line(r); !l.empty()) {
                return l == expected;
            }
        }
        return false;
    }

    // Whether `expected` stands at (row, col).
    bool shows(int row, int col, std::string_view expected) const {
        return row >= 1 && row <= rows_ && text_from(row, col, expected.size()) == expected;
    }

    // The first row (from 1) whose text starts with `start` in column 1, or 0.
    int row_starting(std::string_view start) const {
        for (int r = 1; r <= rows_; ++r) {
            if (shows(r, 1, start)) {
                return r;
            }
        }
        return 0;
    }

    // The first row (from 1) whose trimmed text contains `needle`, or 0.
    int row_containing(std::string_view needle) const {
        for (int r = 1; r <= rows_; ++r) {
            if (text(r).find(needle) != std::string::npos) {
                return r;
            }
        }
        return 0;
    }

    // All cells of row `row`, columns `from` to `to`, in `fg` on `bg` (blinking or not).
    testing::AssertionResult colours(int row, int from, int to, Colour fg, Colour bg,
                                     bool blink = false) const {
        for (int c = from; c <= to; ++c) {
            const PaneCell& cell = at(row, c);
            if (cell.fg != fg || cell.bg != bg || cell.blink != blink || cell.reverse) {
                return testing::AssertionFailure()
                       << "row " << row << " column " << c << " ('" << cell.ch << "') is "
                       << describe(cell) << ", expected " << colour_name(fg) << " on "
                       << colour_name(bg) << (blink ? ", blinking" : "") << "\n"
                       << dump();
            }
        }
        return testing::AssertionSuccess();
    }

    // Like `colours`, for text printed on the normal screen after the program has ended,
    // where a black background may be left to the terminal's own.
    testing::AssertionResult colours_on_black(int row, int from, int to, Colour fg) const {
        bool default_bg = at(row, from).bg == Colour::terminal_default;
        return colours(row, from, to, fg, default_bg ? Colour::terminal_default : Colour::black);
    }

    // The screen as numbered text rows, for failure messages.
    std::string dump() const {
        std::string out;
        for (int r = 1; r <= rows_; ++r) {
            std::string n = std::to_string(r);
            out += std::string(3 - std::min<size_t>(3, n.size()), ' ') + n + "|" + line(r) + "\n";
        }
        return out;
    }

    static std::string describe(const PaneCell& cell) {
        std::string s = colour_name(cell.fg) + " on " + colour_name(cell.bg);
        if (cell.bold) {
            s += ", bold";
        }
        if (cell.blink) {
            s += ", blinking";
        }
        if (cell.reverse) {
            s += ", reverse";
        }
        if (cell.underline) {
            s += ", underline";
        }
        if (cell.hidden) {
            s += ", hidden";
        }
        return s;
    }

    friend bool operator==(const PaneScreen&, const PaneScreen&) = default;

  private:
    static size_t utf8_length(unsigned char lead) {
        if (lead >= 0xF0) {
            return 4;
        }
        if (lead >= 0xE0) {
            return 3;
        }
        if (lead >= 0xC0) {
            return 2;
        }
        return 1;
    }

    std::string text_from(int row, int col, size_t count) const {
        std::string out;
        for (int c = col; c <= cols_ && c < col + int(count); ++c) {
            out += at(row, c).ch;
        }
        return out;
    }

    // ANSI colour order (black red green yellow blue magenta cyan white) to the PC's.
    static Colour from_ansi(int n) {
        static constexpr std::array<int, 8> pc_of_ansi{0, 4, 2, 6, 1, 5, 3, 7};
        return Colour(pc_of_ansi[size_t(n % 8)] + (n >= 8 ? 8 : 0));
    }

    // The CGA's colours in xterm's 256 (the nearest of 16-255) and in RGB; black's RGB may
    // come as 010101, which direct-colour terminal descriptions do not take for a palette entry.
    static constexpr std::array<int, 16> cga_in_xterm_colours{16,  19, 34, 37, 124, 127, 130, 248,
                                                              240, 63, 83, 87, 203, 207, 227, 231};
    static constexpr std::array<int, 16> cga_rgb{
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    static constexpr int near_black = 0x010101;

    static Colour from_palette(int n) {
        if (n < 16) {
            return from_ansi(n);
        }
        for (size_t pc = 0; pc < cga_in_xterm_colours.size(); ++pc) {
            if (cga_in_xterm_colours[pc] == n) {
                return Colour(pc);
            }
        }
        return Colour(n);
    }

    static Colour from_rgb(int r, int g, int b) {
        int rgb = r << 16 | g << 8 | b;
        if (rgb == near_black) {
            return Colour::black;
        }
        for (size_t pc = 0; pc < cga_rgb.size(); ++pc) {
            if (cga_rgb[pc] == rgb) {
                return Colour(pc);
            }
        }
        return Colour::truecolour;
    }

    // Skips the escape sequence at `i` and applies it when it is SGR; returns the next index.
    size_t escape(std::string_view s, size_t i, PaneCell& look) const {
        if (i + 1 >= s.size()) {
            return s.size();
        }
        char kind = s[i + 1];
        if (kind == '[') {
            size_t j = i + 2;
            while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) {
                ++j;
            }
            if (j < s.size() && s[j] == 'm') {
                apply_sgr(s.substr(i + 2, j - i - 2), look);
            }
            return j + 1;
        }
        if (kind == ']') {  // OSC, ended by BEL or ESC backslash
            size_t j = i + 2;
            while (j < s.size() && s[j] != '\a' && s[j] != 0x1b) {
                ++j;
            }
            if (j >= s.size()) {
                return s.size();
            }
            return s[j] == '\a' ? j + 1 : j + 2;
        }
        return i + 2;
    }

    static std::vector<int> numbers(std::string_view params) {
        std::vector<int> out;
        size_t start = 0;
        while (start <= params.size()) {
            size_t end = params.find_first_of(";:", start);
            if (end == std::string_view::npos) {
                end = params.size();
            }
            int value = 0;
            std::from_chars(params.data() + start, params.data() + end, value);
            out.push_back(value);
            start = end + 1;
        }
        return out;
    }

    static void apply_sgr(std::string_view params, PaneCell& look) {
        std::vector<int> p = numbers(params);
        for (size_t k = 0; k < p.size(); ++k) {
            int n = p[k];
            if (n == 0) {
                look = PaneCell{};
            } else if (n == 1) {
                look.bold = true;
            } else if (n == 4) {
                look.underline = true;
            } else if (n == 5 || n == 6) {
                look.blink = true;
            } else if (n == 7) {
                look.reverse = true;
            } else if (n == 8) {
                look.hidden = true;
            } else if (n == 22) {
                look.bold = false;
            } else if (n == 24) {
                look.underline = false;
            } else if (n == 25) {
                look.blink = false;
            } else if (n == 27) {
                look.reverse = false;
            } else if (n == 28) {
                look.hidden = false;
            } else if (n >= 30 && n <= 37) {
                look.fg = from_ansi(n - 30);
            } else if (n >= 40 && n <= 47) {
                look.bg = from_ansi(n - 40);
            } else if (n >= 90 && n <= 97) {
                look.fg = from_ansi(n - 90 + 8);
            } else if (n >= 100 && n <= 107) {
                look.bg = from_ansi(n - 100 + 8);
            } else if (n == 39) {
                look.fg = Colour::terminal_default;
            } else if (n == 49) {
                look.bg = Colour::terminal_default;
            } else if (n == 38 || n == 48) {
                Colour colour = Colour::truecolour;
                if (k + 2 < p.size() && p[k + 1] == 5) {
                    colour = from_palette(p[k + 2]);
                    k += 2;
                } else if (k + 4 < p.size() && p[k + 1] == 2) {
                    colour = from_rgb(p[k + 2], p[k + 3], p[k + 4]);
                    k += 4;
                }
                (n == 38 ? look.fg : look.bg) = colour;
            }
        }
    }

    int cols_;
    int rows_;
    std::vector<PaneCell> cells_;
};

}  // namespace voltab::e2e
