#include "platform/terminal/tty_modes.h"

namespace voltab::terminal {

termios program_modes_of(const termios& shell) {
    termios t = shell;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    t.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP));
    t.c_oflag &= tcflag_t(~ONLCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void TtyModes::take(int input_fd, const std::optional<termios>& shell) {
    input_fd_ = input_fd;
    shell_ = shell;
    termios now{};
    if (!shell_ && tcgetattr(input_fd, &now) == 0) {
        shell_ = now;
    }
}

void TtyModes::program() const {
    if (shell_) {
        termios t = program_modes_of(*shell_);
        tcsetattr(input_fd_, TCSADRAIN, &t);
    }
}

void TtyModes::shell() const {
    if (shell_) {
        tcsetattr(input_fd_, TCSADRAIN, &*shell_);
    }
}

}  // namespace voltab::terminal
