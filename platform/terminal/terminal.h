#pragma once

#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/terminal_handover.h"
#include "platform/terminal/curses_screen.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/input_reader.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/palette.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/sound_output.h"
#include "platform/terminal/termination.h"

namespace voltab::terminal {

struct TerminalOptions {
    int input_fd = STDIN_FILENO;
    int output_fd = STDOUT_FILENO;
    std::string term;  // the terminal type, $TERM as the program read it
    Palette palette = Palette::cga;
    std::string colorterm;  // $COLORTERM as the program read it, empty when unset
    // The caller waits for the program's answer (VOLTAB_CWD_FILE): Ctrl-Z does not stop it.
    bool answer_awaited = false;
};

// The host terminal: shows the PC's active text buffer, turns typed bytes into BIOS
// keystrokes, hands the terminal to child programs and back, and rings the bell.
//
// poll() and wait() throw TerminationRequested once SIGTERM or SIGHUP has arrived or the
// terminal has gone away, and so does check_attention() (a wait on the host cut short);
// start() and any call that meets a terminal smaller than 80 x 25 wait there for a resize and
// throw it when the user presses Esc or Ctrl-C instead.
class Terminal final : public pc::Display,
                       public pc::KeySource,
                       public pc::TerminalHandover,
                       public pc::Attention,
                       public Bell {
  public:
    static constexpr pc::Duration frame_interval = std::chrono::nanoseconds(1'000'000'000 / 60);

    explicit Terminal(pc::Pc& pc, TerminalOptions options = {});  // does not touch the tty yet
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // From now on typed keys are not echoed: they wait, as keys, for the screen. The
    // terminal's modes are kept to be put back at the end.
    void hold_input();
    // Raw mode, alternate screen, colours, size check.
    bool start(std::string& error);

    void present(pc::Showing showing) override;
    std::optional<pc::Keystroke> poll() override;
    std::optional<pc::Keystroke> wait(pc::Duration timeout) override;
    void release() override;
    void reclaim() override;
    void ring() override;
    int attention_fd() const override;
    void check_attention() override;
    int ending_signal() const override;

    // Puts the terminal back as it was (modes, cursor, colours, normal screen).
    void restore();
    // Restores, then prints the screen's rows up to `cursor_row` on the normal screen.
    void finish(int cursor_row);

  private:
    // Which cells a frame sends: those that changed since the last, or all (after the screen
    // was cleared or the terminal was someone else's).
    enum class Cells { changed, all };
    void draw(Cells cells);
    // Reads what is there without waiting; true if the input has ended.
    void read_input();
    void handle_signals();
    // A resize came: the size is read again, and the whole screen is to be sent.
    void took_resize();
    // A stop request (Ctrl-Z, SIGTSTP): the terminal put back, the program stopped as a job,
    // and once continued the terminal taken again with the screen whole.
    void stop();
    // Every cell of the screen now, or the size message while the window is too small.
    void show_whole_screen();
    bool too_small() const;
    void throw_if_ending();
    void check_size();
    void wait_for_size();
    void show_size_message();
    // Blocks until input or a signal, at most until `until` (steady clock), or without limit.
    void block(std::optional<pc::Duration> until);
    pc::Duration now() const;

    pc::Pc& pc_;
    TerminalOptions options_;
    CursesScreen screen_;
    SignalHub signals_;
    KeyDecoder decoder_;
    InputReader reader_;
    GlyphSet glyphs_ = GlyphSet::unicode();  // as the locale's characters can carry them
    termios saved_modes_{};
    bool have_saved_modes_ = false;
    bool held_ = false;
    bool started_ = false;
    bool released_ = false;
    bool input_ended_ = false;
    int rows_ = 0;
    int columns_ = 0;
    Frame shown_{};
    bool shown_valid_ = false;
    pc::Adapter shown_adapter_ = pc::Adapter::color;
    std::optional<pc::Duration> last_frame_;
};

}  // namespace voltab::terminal
