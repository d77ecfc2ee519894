#pragma once

#include <termios.h>

#include <optional>

namespace voltab::terminal {

// The modes the program runs the terminal in, made from the shell's: raw (no signals from
// keys, no flow control, no line editing), no echo, no output translation.
termios program_modes_of(const termios& shell);

// The key that stops the program: the terminal's suspend character as the shell had it
// (Ctrl-Z), where the program runs as a `job` of a shell with job control and nobody waits for
// its answer. Whoever waits (`answer_awaited`: a shell function reading the cwd file) would
// see the program end at the stop and lose its answer. Otherwise none: Ctrl-Z is a key.
std::optional<char> suspend_key_of(const termios& shell, bool job, bool answer_awaited);

// The terminal's modes while the screen is ours: the program's, and the shell's when it is
// handed back. ncurses only sees our pipe, so the modes are set here rather than by it.
class TtyModes {
  public:
    // `shell`: the modes to put back (empty: as the terminal has them now).
    void take(int input_fd, const std::optional<termios>& shell);
    void program() const;
    void shell() const;

  private:
    int input_fd_ = -1;
    std::optional<termios> shell_;
};

}  // namespace voltab::terminal
