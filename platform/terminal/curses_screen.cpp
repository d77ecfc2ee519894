#include "platform/terminal/curses_screen.h"

#include <curses.h>
#include <unistd.h>

#include <array>

#undef clear  // ncurses' macros collide with member names
#undef bell

namespace voltab::terminal {

namespace {

constexpr int sixteen_colours = 16;

SCREEN* as_screen(void* p) {
    return static_cast<SCREEN*>(p);
}

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
        return {};
    }
    return value;
}

attr_t attributes_of(const CellLook& look, bool colours) {
    attr_t a = A_NORMAL;
    if (look.bold) {
        a |= A_BOLD;
    }
    if (look.blink) {
        a |= A_BLINK;
    }
    if (look.underline) {
        a |= A_UNDERLINE;
    }
    if (look.reverse || (!colours && look.bg != ansi_black)) {
        a |= A_REVERSE;
    }
    return a;
}

}  // namespace

bool CursesScreen::open(const std::string& term, int input_fd, int output_fd, std::string& error) {
    if (screen_) {
        return true;
    }
    out_ = fdopen(dup(output_fd), "w");
    in_ = fdopen(dup(input_fd), "r");
    if (!out_ || !in_) {
        error = "cannot open the terminal";
        close();
        return false;
    }
    SCREEN* screen = newterm(term.empty() ? nullptr : term.c_str(), out_, in_);
    if (!screen) {
        error = "cannot use terminal type \"" + (term.empty() ? std::string("$TERM") : term) + "\"";
        close();
        return false;
    }
    screen_ = screen;
    set_term(screen);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1);  // never cut an update short for waiting input: we read it ourselves
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    curs_set(0);
    colours_ = has_colors();
    if (colours_) {
        start_color();
        depth_ = (COLORS >= sixteen_colours && COLOR_PAIRS >= pairs_needed(ColorDepth::sixteen))
                     ? ColorDepth::sixteen
                     : ColorDepth::eight;
        colours_ = COLOR_PAIRS >= pairs_needed(depth_);
    }
    if (colours_) {
        int fg_count = depth_ == ColorDepth::sixteen ? 16 : 8;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < fg_count; ++fg) {
                CellLook look;
                look.fg = uint8_t(fg);
                look.bg = uint8_t(bg);
                int pair = pair_number(look, depth_);
                if (pair < COLOR_PAIRS) {
                    init_pair(short(pair), short(fg), short(bg));
                }
            }
        }
    }
    return true;
}

void CursesScreen::close() {
    if (screen_) {
        set_term(as_screen(screen_));
        endwin();
        delscreen(as_screen(screen_));
        screen_ = nullptr;
    }
    if (out_) {
        fclose(out_);
        out_ = nullptr;
    }
    if (in_) {
        fclose(in_);
        in_ = nullptr;
    }
}

void CursesScreen::suspend() {
    if (screen_) {
        endwin();
    }
}

void CursesScreen::resume() {
    if (screen_) {
        reset_prog_mode();
        curs_set(0);
        clearok(curscr, TRUE);
        refresh();
    }
}

void CursesScreen::resize(int rows, int columns) {
    if (screen_) {
        resizeterm(rows, columns);
        wclear(stdscr);
    }
}

void CursesScreen::clear() {
    if (screen_) {
        wclear(stdscr);
    }
}

void CursesScreen::put(int row, int column, const CellLook& look) {
    wchar_t text[2] = {wchar_t(look.glyph), L'\0'};
    cchar_t cell;
    short pair = colours_ ? short(pair_number(look, depth_)) : 0;
    setcchar(&cell, text, attributes_of(look, colours_), pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
}

void CursesScreen::text(int row, int column, std::string_view line) {
    int rows = getmaxy(stdscr);
    int columns = getmaxx(stdscr);
    if (row >= rows || column >= columns) {
        return;
    }
    int length = std::min(int(line.size()), columns - column);
    attrset(A_NORMAL);
    mvwaddnstr(stdscr, row, column, line.data(), length);
}

void CursesScreen::flush() {
    if (screen_) {
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void CursesScreen::bell() {
    if (screen_) {
        beep();
    }
}

std::string CursesScreen::reset_string() const {
    return capability("sgr0") + capability("cnorm") + capability("rmcup");
}

std::vector<KeySequence> CursesScreen::terminfo_sequences(std::string_view term) const {
    std::vector<KeySequence> out;
    for (const TerminfoKey& key : terminfo_key_names(term)) {
        std::string bytes = capability(key.capability.c_str());
        if (!bytes.empty()) {
            out.push_back(KeySequence{bytes, key.event});
        }
    }
    return out;
}

}  // namespace voltab::terminal
