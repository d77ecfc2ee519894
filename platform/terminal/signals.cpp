#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace voltab::terminal {

namespace {

constexpr std::array<int, 3> end_signals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array<int, 4> fault_signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr size_t reset_capacity = 256;

// Reachable from the handlers, hence static; owned by the installed SignalHub.
struct HandlerState {
    int pipe_read = -1;
    int pipe_write = -1;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t end_signal = 0;
    volatile sig_atomic_t stop_requested = 0;
    volatile sig_atomic_t crash_armed = 0;
    int crash_fd = -1;
    int crash_tty_fd = -1;
    termios crash_modes{};
    char reset[reset_capacity]{};
    size_t reset_length = 0;
    struct sigaction previous[NSIG] {};
};

HandlerState state;

void wake() {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(state.pipe_write, &byte, 1);
    errno = saved;
}

void on_resize(int) {
    state.resized = 1;
    wake();
}

void on_stop(int) {
    state.stop_requested = 1;
    wake();
}

void on_fault(int sig);

void close_pipe() {
    close(state.pipe_read);
    close(state.pipe_write);
    state.pipe_read = state.pipe_write = -1;
}

void on_end(int sig) {
    if (state.end_signal != 0) {
        on_fault(sig);  // asked twice: restore the terminal and go now
    }
    if (state.end_signal == 0) {
        state.end_signal = sig;
    }
    wake();
}

void on_fault(int sig) {
    if (state.crash_armed) {
        state.crash_armed = 0;
        [[maybe_unused]] ssize_t n = write(state.crash_fd, state.reset, state.reset_length);
        tcsetattr(state.crash_tty_fd, TCSANOW, &state.crash_modes);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

constexpr std::array<int, 1> resize_signals = {SIGWINCH};
constexpr std::array<int, 1> stop_signals = {SIGTSTP};

// SIGTSTP's disposition while the hub is installed; what it replaced stays saved.
void set_stop_handler(void (*handler)(int)) {
    std::string error;
    set_handlers(stop_signals, handler, SA_RESTART, nullptr, error);
}

bool ignored(int sig) {
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

bool set_handlers(std::span<const int> signals, void (*handler)(int), int flags,
                  struct sigaction* previous, std::string& error) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    for (size_t i = 0; i < signals.size(); ++i) {
        if (sigaction(signals[i], &action, previous ? &previous[signals[i]] : nullptr) != 0) {
            const char* name = sigabbrev_np(signals[i]);
            error = "cannot handle SIG" + std::string(name ? name : std::to_string(signals[i])) +
                    ": " + std::strerror(errno);
            if (previous) {
                restore_handlers(signals.first(i), previous);
            }
            return false;
        }
    }
    return true;
}

void restore_handlers(std::span<const int> signals, const struct sigaction* previous) {
    for (int sig : signals) {
        sigaction(sig, &previous[sig], nullptr);
    }
}

bool SignalHub::install(std::string& error) {
    if (installed_) {
        return true;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    state.pipe_read = fds[0];
    state.pipe_write = fds[1];
    state.resized = 0;
    state.end_signal = 0;
    if (!set_handlers(resize_signals, on_resize, SA_RESTART, state.previous, error)) {
        close_pipe();
        return false;
    }
    if (!set_handlers(end_signals, on_end, SA_RESTART, state.previous, error)) {
        restore_handlers(resize_signals, state.previous);
        close_pipe();
        return false;
    }
    if (!set_handlers(fault_signals, on_fault, SA_RESETHAND | SA_NODEFER, state.previous, error)) {
        restore_handlers(end_signals, state.previous);
        restore_handlers(resize_signals, state.previous);
        close_pipe();
        return false;
    }
    // Ignored by whoever started us (a shell without job control may): it stays so.
    state.stop_requested = 0;
    catches_stop_ =
        !ignored(SIGTSTP) && set_handlers(stop_signals, on_stop, SA_RESTART, state.previous, error);
    error.clear();
    installed_ = true;
    return true;
}

void SignalHub::uninstall() {
    if (!installed_) {
        return;
    }
    state.crash_armed = 0;
    if (catches_stop_) {
        restore_handlers(stop_signals, state.previous);
        catches_stop_ = false;
    }
    restore_handlers(resize_signals, state.previous);
    restore_handlers(end_signals, state.previous);
    restore_handlers(fault_signals, state.previous);
    close_pipe();
    installed_ = false;
}

void SignalHub::set_crash_restore(int fd, const std::string& reset, int tty_fd,
                                  const termios& modes) {
    state.crash_armed = 0;
    state.crash_fd = fd;
    state.crash_tty_fd = tty_fd;
    state.crash_modes = modes;
    state.reset_length = std::min(reset.size(), reset_capacity);
    std::memcpy(state.reset, reset.data(), state.reset_length);
    state.crash_armed = 1;
}

void SignalHub::clear_crash_restore() {
    state.crash_armed = 0;
}

int SignalHub::wake_fd() const {
    return state.pipe_read;
}

bool SignalHub::take_resize() {
    // The pipe only holds bytes after a signal set its flag: without one there is nothing to
    // read, and this is asked at every screen update. The flag is taken before the pipe is
    // emptied, so that a signal in between leaves its flag for the next time.
    if (state.resized == 0 && state.end_signal == 0 && state.stop_requested == 0) {
        return false;
    }
    bool resized = state.resized != 0;
    state.resized = 0;
    char buffer[64];
    while (read(state.pipe_read, buffer, sizeof buffer) > 0) {
    }
    return resized;
}

void SignalHub::drain() {
    char buffer[64];
    while (read(state.pipe_read, buffer, sizeof buffer) > 0) {
    }
}

int SignalHub::termination_signal() const {
    return state.end_signal;
}

bool SignalHub::take_stop_request() {
    if (state.stop_requested == 0) {
        return false;
    }
    state.stop_requested = 0;
    return true;
}

void SignalHub::stop_process_group() {
    if (!catches_stop_) {
        return;
    }
    set_stop_handler(SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    kill(0, SIGTSTP);  // stopped here until continued
    set_stop_handler(on_stop);
    state.stop_requested = 0;  // one that came meanwhile asked for this stop
}

void SignalHub::allow_background_modes() {
    ::signal(SIGTTOU, SIG_IGN);
}

void SignalHub::hand_stop_to_system(bool child) {
    if (catches_stop_) {
        set_stop_handler(child ? SIG_DFL : on_stop);
    }
}

}  // namespace voltab::terminal
