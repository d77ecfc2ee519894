// The terminal's session: taking it over and putting it back, the wait for a large enough
// window, signals, and the hand-over to a child program.
#include <sys/ioctl.h>

#include <csignal>
#include <cstring>
#include <optional>

#include "platform/terminal/final_screen.h"
#include "platform/terminal/locale_characters.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/tty_modes.h"
#include "platform/terminal/write_all.h"

namespace voltab::terminal {

namespace {

constexpr uint8_t ch_ctrl_c = 3;
constexpr uint8_t ch_esc = 27;

// Whether the program runs as a job of a shell with job control on `tty`, its controlling
// terminal: in the terminal's foreground process group, one of its own, which its parent (the
// shell) is outside of in the same session. Otherwise a stop would hang (the parent waits
// for it and nobody continues it) or never happen (an orphaned process group).
bool runs_as_a_job(int tty) {
    const pid_t group = getpgrp();
    const pid_t parent = getppid();
    return tcgetpgrp(tty) == group && getpgid(parent) != group && getsid(parent) == getsid(0);
}

}  // namespace

Terminal::Terminal(pc::Pc& pc, TerminalOptions options) : pc_(pc), options_(std::move(options)) {}

Terminal::~Terminal() {
    restore();
}

void Terminal::hold_input() {
    if (held_ || started_ || !isatty(options_.input_fd)) {
        return;
    }
    if (tcgetattr(options_.input_fd, &saved_modes_) != 0) {
        return;
    }
    have_saved_modes_ = true;
    held_ = true;
    termios quiet = saved_modes_;
    quiet.c_lflag &= tcflag_t(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(options_.input_fd, TCSANOW, &quiet);
}

bool Terminal::start(std::string& error) {
    if (started_) {
        return true;
    }
    if (!isatty(options_.input_fd) || !isatty(options_.output_fd)) {
        error = "the screen needs a terminal on standard input and output";
        return false;
    }
    const bool utf8 = take_locale_characters();
    if (!have_saved_modes_ && tcgetattr(options_.input_fd, &saved_modes_) == 0) {
        have_saved_modes_ = true;
    }
    // Our handlers go in first, so that ncurses leaves these signals to us.
    if (!signals_.install(error)) {
        return false;
    }
    std::optional<termios> shell_modes;
    if (have_saved_modes_) {
        shell_modes = saved_modes_;
    }
    const ScreenKind kind{options_.term, options_.colorterm, options_.palette};
    if (!screen_.open(kind, options_.input_fd, options_.output_fd, shell_modes, error)) {
        signals_.uninstall();
        return false;
    }
    std::optional<char> suspend_key;
    if (have_saved_modes_) {
        suspend_key = suspend_key_of(saved_modes_,
                                     signals_.catches_stop() && runs_as_a_job(options_.input_fd),
                                     options_.answer_awaited);
    }
    if (!reader_.start(options_.input_fd, suspend_key, error)) {
        screen_.close();
        signals_.uninstall();
        return false;
    }
    decoder_.add_sequences(screen_.terminfo_sequences());
    glyphs_ = utf8 ? GlyphSet::unicode() : GlyphSet::narrow(locale_byte_of, screen_.line_drawing());
    if (have_saved_modes_) {
        signals_.set_crash_restore(options_.output_fd, screen_.reset_string(), options_.input_fd,
                                   saved_modes_);
    }
    started_ = true;
    released_ = false;
    check_size();
    wait_for_size();
    draw(Cells::all);
    return true;
}

void Terminal::check_size() {
    winsize ws{};
    if (ioctl(options_.output_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        return;  // size unknown: keep what we had
    }
    if (ws.ws_row != rows_ || ws.ws_col != columns_) {
        rows_ = ws.ws_row;
        columns_ = ws.ws_col;
        screen_.resize(rows_, columns_);
        shown_valid_ = false;
    }
}

void Terminal::show_size_message() {
    screen_.clear();
    screen_.text(0, 0,
                 "VOLTAB needs a terminal of " + std::to_string(screen_columns) + " x " +
                     std::to_string(screen_rows) + ".");
    screen_.text(1, 0,
                 "This one is " + std::to_string(columns_) + " x " + std::to_string(rows_) + ".");
    screen_.text(2, 0, "Enlarge the window, or press Esc to quit.");
    screen_.flush();
    shown_valid_ = false;
}

void Terminal::wait_for_size() {
    bool waited = false;
    while (too_small()) {
        if (!waited) {
            decoder_.clear();
            waited = true;
        }
        show_size_message();
        block(decoder_.deadline());
        read_input();
        throw_if_ending();
        while (auto k = decoder_.take()) {
            if (k->ch == ch_esc || k->ch == ch_ctrl_c) {
                throw TerminationRequested(0);
            }
        }
        if (signals_.take_stop_request()) {
            stop();
        }
        if (signals_.take_resize()) {
            check_size();
        }
    }
    if (waited) {
        screen_.clear();
        draw(Cells::all);
    }
}

void Terminal::handle_signals() {
    if (signals_.take_stop_request()) {
        stop();
    }
    if (signals_.take_resize()) {
        took_resize();
    }
    wait_for_size();
    if (!shown_valid_) {
        screen_.clear();
        draw(Cells::all);
    }
}

void Terminal::took_resize() {
    check_size();
    // Whatever the size is now, the terminal may have lost what it showed: a window made
    // small and large again between two looks has its old size, and none of its old cells.
    shown_valid_ = false;
}

bool Terminal::too_small() const {
    return rows_ < screen_rows || columns_ < screen_columns;
}

void Terminal::stop() {
    // The terminal as at the end and the shell's prompt back until the shell continues us;
    // then the screen whole again, at whatever size the window has by then.
    reader_.pause();
    screen_.leave();
    signals_.stop_process_group();
    if (ending_signal() != 0) {
        // Continued to end (a shell's kill of its stopped job: the signal, then SIGCONT),
        // maybe in the background: no coming back, and the ending sets the modes unstopped.
        signals_.allow_background_modes();
        throw_if_ending();
    }
    screen_.come_back();
    reader_.resume();
    took_resize();
    show_whole_screen();
}

void Terminal::show_whole_screen() {
    if (too_small()) {
        show_size_message();  // the wait for a larger window comes at the next screen update
    } else {
        screen_.clear();
        draw(Cells::all);
    }
}

int Terminal::ending_signal() const {
    if (int sig = signals_.termination_signal()) {
        return sig;
    }
    return input_ended_ ? SIGHUP : 0;
}

void Terminal::throw_if_ending() {
    if (int sig = ending_signal()) {
        throw TerminationRequested(sig);
    }
}

void Terminal::release() {
    if (!started_ || released_) {
        return;
    }
    // The child begins with the program's screen as it stands and the cursor where DOS has it.
    draw(Cells::changed);
    const uint16_t cursor = pc_.memory.read16(pc::seg::bios_data, pc::bda::cursor_page0);
    reader_.pause();
    screen_.suspend(cursor >> 8, cursor & 0xFF);
    signals_.hand_stop_to_system(true);
    released_ = true;
}

void Terminal::reclaim() {
    if (!started_ || !released_) {
        return;
    }
    released_ = false;
    signals_.hand_stop_to_system(false);
    screen_.resume();
    reader_.resume();
    decoder_.clear();
    signals_.take_resize();
    check_size();
    wait_for_size();
    screen_.clear();
    draw(Cells::all);
}

void Terminal::ring() {
    if (started_ && !released_) {
        screen_.bell();
    }
}

int Terminal::attention_fd() const {
    return started_ ? signals_.wake_fd() : -1;
}

void Terminal::check_attention() {
    throw_if_ending();
    // A stop request or a resize while the program waits on the host (a drive that does not
    // answer) is met now: the screen is the PC's video memory, shown again whole. While a
    // child has the terminal a resize is left for reclaim().
    if (started_ && !released_) {
        if (signals_.take_stop_request()) {
            stop();
        }
        if (signals_.take_resize()) {
            took_resize();
            show_whole_screen();
        }
    }
    signals_.drain();
}

void Terminal::restore() {
    if (!started_) {
        if (held_ && have_saved_modes_) {
            tcsetattr(options_.input_fd, TCSADRAIN, &saved_modes_);
        }
        held_ = false;
        return;
    }
    reader_.stop();
    signals_.clear_crash_restore();
    screen_.close();
    if (have_saved_modes_) {
        tcsetattr(options_.input_fd, TCSADRAIN, &saved_modes_);
    }
    signals_.uninstall();
    started_ = false;
    released_ = false;
    held_ = false;
}

void Terminal::finish(int cursor_row) {
    if (!started_) {
        return;
    }
    std::string text = final_rows_text(pc_, cursor_row, screen_.mode(), glyphs_);
    restore();
    write_all(options_.output_fd, text);
}

}  // namespace voltab::terminal
