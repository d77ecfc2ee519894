#include "platform/terminal/tty_modes.h"

#include <unistd.h>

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

std::optional<char> suspend_key_of(const termios& shell, bool job, bool answer_awaited) {
    const cc_t key = shell.c_cc[VSUSP];
    if (!job || answer_awaited || (shell.c_lflag & ISIG) == 0 || key == _POSIX_VDISABLE) {
        return std::nullopt;
    }
    return char(key);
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
