#include "platform/terminal/curses_screen.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>  // setupterm; its capability macros, which take common names, go below
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/terminal/write_all.h"

#undef clear  // ncurses' macros collide with member names
#undef bell
#undef columns
#undef lines

namespace voltab::terminal {

namespace {

constexpr int sixteen_colours = 16;
constexpr size_t max_row_cells = 256;

// Room for any frame: a full screen that changes colours and attributes at every cell takes
// tens of KiB, close to the 64 KiB a pipe holds by default. ncurses would wait on a full pipe
// for ever (we empty it only after it returns), so a pipe that cannot be made large enough
// is not used.
constexpr int frame_pipe_size = 1 << 20;
constexpr int least_frame_pipe_size = 256 << 10;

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

// "cup", for tiparm: its string from terminfo, or a format that moves nowhere.
const char* cursor_address_capability() {
    static const char none[] = "";
    char* value = tigetstr("cup");
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? none : value;
}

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

bool CursesScreen::open(const std::string& term, int input_fd, int output_fd,
                        const std::optional<termios>& shell_modes, std::string& error) {
    if (screen_) {
        return true;
    }
    input_fd_ = input_fd;
    output_fd_ = output_fd;
    shell_modes_ = shell_modes;
    termios modes{};
    if (!shell_modes_ && tcgetattr(input_fd, &modes) == 0) {
        shell_modes_ = modes;
    }
    in_ = fdopen(dup(input_fd), "r");
    if (!open_frame_pipe()) {
        out_ = fdopen(dup(output_fd), "w");
    }
    if (!out_ || !in_) {
        error = "cannot open the terminal";
        close();
        return false;
    }
    const char* env_term = std::getenv("TERM");
    const std::string name = term.empty() ? (env_term ? env_term : "") : term;
    // The terminal type is looked up first: newterm() with one it does not know fails, but
    // keeps what it had allocated for ever.
    int found = 0;
    if (name.empty() || setupterm(name.c_str(), output_fd, &found) != OK) {
        error = "cannot use terminal type \"" + name + "\": no terminfo entry for it";
        close();
        return false;
    }
    del_curterm(cur_term);
    SCREEN* screen = nullptr;
    {
        SizeForNewterm size(pipe_read_ >= 0 ? output_fd : -1);
        screen = newterm(name.c_str(), out_, in_);
    }
    if (!screen) {
        error = "cannot use terminal type \"" + name + "\"";
        close();
        return false;
    }
    screen_ = screen;
    set_term(screen);
    raw();
    noecho();
    nonl();
    program_modes();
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
    forward();
    return true;
}

bool CursesScreen::open_frame_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    fcntl(fds[1], F_SETPIPE_SZ, frame_pipe_size);
    if (fcntl(fds[1], F_GETPIPE_SZ) < least_frame_pipe_size ||
        fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    out_ = fdopen(fds[1], "w");
    if (!out_) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    pipe_read_ = fds[0];
    return true;
}

void CursesScreen::close_frame_pipe() {
    if (pipe_read_ >= 0) {
        ::close(pipe_read_);
        pipe_read_ = -1;
    }
}

void CursesScreen::forward() {
    if (pipe_read_ < 0) {
        return;
    }
    if (out_) {
        fflush(out_);
    }
    frame_.clear();
    char chunk[16384];
    for (;;) {
        ssize_t n = read(pipe_read_, chunk, sizeof chunk);
        if (n > 0) {
            frame_.append(chunk, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // empty
        }
    }
    write_all(output_fd_, frame_);
}

void CursesScreen::program_modes() {
    if (!shell_modes_) {
        return;
    }
    termios t = *shell_modes_;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    t.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP));
    t.c_oflag &= tcflag_t(~ONLCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(input_fd_, TCSADRAIN, &t);
}

void CursesScreen::shell_modes() {
    if (shell_modes_) {
        tcsetattr(input_fd_, TCSADRAIN, &*shell_modes_);
    }
}

void CursesScreen::close() {
    if (screen_) {
        set_term(as_screen(screen_));
        endwin();
        forward();
        shell_modes();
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
    close_frame_pipe();
}

void CursesScreen::suspend(int row, int column) {
    if (!screen_) {
        return;
    }
    // Not endwin(): it would leave the alternate screen, and the child would start on the
    // shell's old screen. ncurses is told nothing; it repaints everything at resume().
    forward();
    std::string handover = capability("sgr0");
    if (const char* move = tiparm(cursor_address_capability(), row, column)) {
        handover += move;
    }
    handover += capability("cnorm");
    write_all(output_fd_, handover);
    shell_modes();
}

void CursesScreen::resume() {
    if (!screen_) {
        return;
    }
    program_modes();
    // The alternate screen again, whichever screen the child left, and the cursor hidden.
    write_all(output_fd_, capability("smcup") + capability("civis"));
    clearok(curscr, TRUE);
    refresh();
    forward();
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
        short pair = colours_ ? short(pair_number(look, depth_)) : 0;
        setcchar(&cells[i], text, attributes_of(look, colours_), pair, nullptr);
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
        forward();
    }
}

void CursesScreen::bell() {
    if (screen_) {
        beep();
        forward();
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
