#include "platform/terminal/curses_screen.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>  // setupterm; its capability macros, which take common names, go below
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/terminal/terminfo_strings.h"
#include "platform/terminal/write_all.h"

#undef clear  // ncurses' macros collide with member names
#undef bell
#undef columns
#undef lines

namespace voltab::terminal {

namespace {

constexpr size_t max_row_cells = 256;

// ncurses takes the size of a terminal it cannot ask, its output being our pipe, from LINES
// and COLUMNS: they are set to the terminal's size while newterm runs, then put back.
class SizeForNewterm {
  public:
    explicit SizeForNewterm(int fd) {
        winsize ws{};
        if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
            return;
        }
        set("LINES", ws.ws_row, lines_);
        set("COLUMNS", ws.ws_col, columns_);
        active_ = true;
    }
    ~SizeForNewterm() {
        if (active_) {
            put_back("LINES", lines_);
            put_back("COLUMNS", columns_);
        }
    }
    SizeForNewterm(const SizeForNewterm&) = delete;
    SizeForNewterm& operator=(const SizeForNewterm&) = delete;

  private:
    static void set(const char* name, int value, std::optional<std::string>& old) {
        if (const char* v = std::getenv(name)) {
            old = v;
        }
        setenv(name, std::to_string(value).c_str(), 1);
    }
    static void put_back(const char* name, const std::optional<std::string>& old) {
        if (old) {
            setenv(name, old->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    bool active_ = false;
    std::optional<std::string> lines_;
    std::optional<std::string> columns_;
};

SCREEN* as_screen(void* p) {
    return static_cast<SCREEN*>(p);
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
    if (look.reverse || (!colours && look.bg != cga_black)) {
        a |= A_REVERSE;
    }
    return a;
}

}  // namespace

bool CursesScreen::open(const ScreenKind& kind, int input_fd, int output_fd,
                        const std::optional<termios>& shell_modes, std::string& error) {
    if (screen_) {
        return true;
    }
    output_fd_ = output_fd;
    modes_.take(input_fd, shell_modes);
    in_ = fdopen(dup(input_fd), "r");
    out_ = frames_.open();
    if (!out_) {
        out_ = fdopen(dup(output_fd), "w");  // ncurses writes to the terminal itself
    }
    if (!out_ || !in_) {
        error = "cannot open the terminal";
        close();
        return false;
    }
    const std::string& name = kind.term;
    // The terminal type is looked up first: newterm() with one it does not know fails, but
    // keeps what it had allocated for ever. Its keys are read from it, whichever description
    // the colours take.
    int found = 0;
    if (name.empty() || setupterm(name.c_str(), output_fd, &found) != OK) {
        error = "cannot use terminal type \"" + name + "\": no terminfo entry for it";
        close();
        return false;
    }
    // A screen that cannot be placed on is one nobody can read (TERM=dumb): no terminal.
    if (capability("cup").empty()) {
        del_curterm(cur_term);
        error = "needs a full-screen terminal: \"" + name + "\" cannot address the cursor";
        close();
        return false;
    }
    keys_ = loaded_key_sequences(name);
    const EntryColours own = loaded_entry_colours();
    del_curterm(cur_term);
    ColourChoice choice = choose_colours(
        kind.palette, name, kind.colorterm,
        [&](const std::string& entry) -> std::optional<EntryColours> {
            return entry == name ? std::optional(own) : entry_colours_of(entry, output_fd);
        });
    if (choice.mode == ColorMode::direct && !frames_.is_open()) {
        // Without our pipe nothing puts the description's colon form into the semicolon form
        // on its way: the nearest of the terminal's indexed colours instead.
        EntryColours indexed = own;
        indexed.rgb = false;
        choice = choose_colours(kind.palette, name, "",
                                [&](const std::string& entry) -> std::optional<EntryColours> {
                                    return entry == name ? std::optional(indexed) : std::nullopt;
                                });
    }
    SCREEN* screen = nullptr;
    {
        SizeForNewterm size(frames_.is_open() ? output_fd : -1);
        screen = newterm(choice.term.c_str(), out_, in_);
    }
    if (!screen) {
        error = "cannot use terminal type \"" + choice.term + "\"";
        close();
        return false;
    }
    screen_ = screen;
    set_term(screen);
    line_drawing_ = LineDrawingSet{capability("acsc"), capability("smacs"), capability("rmacs")};
    raw();
    noecho();
    nonl();
    modes_.program();
    intrflush(stdscr, FALSE);
    typeahead(-1);  // never cut an update short for waiting input: we read it ourselves
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // The keypad in application mode (keypad_xmit), as a curses program has it: keypad Enter
    // comes as its own sequence then, not as the line feed of Ctrl+Enter (tmux, alacritty).
    // endwin() sends keypad_local.
    keypad(stdscr, TRUE);
    curs_set(0);
    start_colours(choice.mode);
    send_frame();
    return true;
}

void CursesScreen::start_colours(ColorMode wanted) {
    mode_ = ColorMode::monochrome;
    if (wanted == ColorMode::monochrome || !has_colors() || start_color() != OK) {
        return;
    }
    if (COLOR_PAIRS < pairs_needed(wanted)) {
        wanted = COLORS >= 8 && COLOR_PAIRS >= pairs_needed(ColorMode::eight)
                     ? ColorMode::eight
                     : ColorMode::monochrome;
    }
    if (wanted == ColorMode::monochrome) {
        return;
    }
    std::array<int, 16> numbers{};
    for (uint8_t cga = 0; cga < numbers.size(); ++cga) {
        numbers[cga] = terminal_colour(cga, wanted);
        if (wanted == ColorMode::direct && !sets_rgb_colour(expanded("setaf", numbers[cga]))) {
            numbers[cga] = int(without_zero_channels(Rgb(numbers[cga])));
        }
    }
    const int fg_count = wanted == ColorMode::eight ? 8 : 16;
    for (uint8_t bg = 0; bg < 8; ++bg) {
        for (uint8_t fg = 0; fg < fg_count; ++fg) {
            CellLook look;
            look.fg = fg;
            look.bg = bg;
            init_extended_pair(pair_number(look, wanted), numbers[fg], numbers[bg]);
        }
    }
    mode_ = wanted;
}

void CursesScreen::send_frame() {
    std::string& bytes = frames_.take(out_);
    if (mode_ == ColorMode::direct) {
        bytes = rgb_in_semicolon_form(bytes);
    }
    write_all(output_fd_, bytes);
}

void CursesScreen::close() {
    if (screen_) {
        set_term(as_screen(screen_));
        blank_and_end(true);
        send_frame();
        modes_.shell();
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
    frames_.close();
}

void CursesScreen::blank_and_end(bool for_good) {
    // Blanked first: a terminal without an alternate screen (GNU screen as it comes, the Linux
    // console) keeps these rows above the prompt, where black ones would stand out on a light
    // background.
    const bool colours = mode_ != ColorMode::monochrome;
    if (colours) {
        assume_default_colors(-1, -1);
    }
    wattrset(stdscr, A_NORMAL);
    wclear(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
    if (colours && !for_good) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    endwin();
}

void CursesScreen::leave() {
    if (!screen_) {
        return;
    }
    blank_and_end(false);
    send_frame();
    modes_.shell();
}

void CursesScreen::come_back() {
    if (!screen_) {
        return;
    }
    modes_.program();
    // The next update, the first after endwin(), takes the terminal again (the alternate
    // screen, the cursor hidden) and sends every cell; the keypad is ours to put back.
    keypad(stdscr, TRUE);
    clearok(curscr, TRUE);
}

void CursesScreen::suspend(int row, int column) {
    if (!screen_) {
        return;
    }
    // Not endwin(): it would leave the alternate screen, and the child would start on the
    // shell's old screen. ncurses is told nothing; it repaints everything at resume().
    send_frame();
    std::string handover = capability("sgr0");
    if (const char* move = tiparm(cursor_address_capability(), row, column)) {
        handover += move;
    }
    handover += capability("cnorm") + capability("rmkx");
    write_all(output_fd_, handover);
    modes_.shell();
}

void CursesScreen::resume() {
    if (!screen_) {
        return;
    }
    modes_.program();
    // The alternate screen again, whichever screen the child left, the cursor hidden and the
    // keypad in application mode.
    write_all(output_fd_, capability("smcup") + capability("civis") + capability("smkx"));
    clearok(curscr, TRUE);
    refresh();
    send_frame();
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

void CursesScreen::put(int row, int column, std::span<const CellLook> looks) {
    // A row's cells go in as one string of cells: no glyph of ours is wide or a control, so
    // ncurses' character-by-character path would only take longer.
    std::array<cchar_t, max_row_cells> cells;
    const size_t count = std::min(looks.size(), cells.size());
    for (size_t i = 0; i < count; ++i) {
        const CellLook& look = looks[i];
        wchar_t text[2] = {wchar_t(look.glyph), L'\0'};
        const bool colours = mode_ != ColorMode::monochrome;
        short pair = colours ? short(pair_number(look, mode_)) : 0;
        // A line-drawing key: ncurses sends the character acsc pairs with it, between smacs
        // and rmacs.
        const attr_t set = look.line_drawing ? A_ALTCHARSET : A_NORMAL;
        setcchar(&cells[i], text, attributes_of(look, colours) | set, pair, nullptr);
    }
    mvwadd_wchnstr(stdscr, row, column, cells.data(), int(count));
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
        send_frame();
    }
}

void CursesScreen::bell() {
    if (screen_) {
        beep();
        send_frame();
    }
}

std::string CursesScreen::reset_string() const {
    return capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
}

}  // namespace voltab::terminal
