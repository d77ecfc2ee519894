#pragma once

#include <termios.h>

#include <string>

namespace voltab::terminal {

// What signals mean to the terminal, collected for the main loop through a self-pipe:
// SIGWINCH (a resize), SIGTERM, SIGHUP and SIGINT (an end request). Faults (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE) restore the terminal with a prepared reset string and the saved tty modes,
// then die by the same signal.
//
// Signal handlers can only reach static data; one SignalHub may be installed at a time and it
// owns that data while it is.
class SignalHub {
  public:
    SignalHub() = default;
    SignalHub(const SignalHub&) = delete;
    SignalHub& operator=(const SignalHub&) = delete;
    ~SignalHub() { uninstall(); }

    bool install(std::string& error);
    void uninstall();
    bool installed() const { return installed_; }

    // What a crash writes to `fd` and the tty modes it puts back on `tty_fd`.
    void set_crash_restore(int fd, const std::string& reset, int tty_fd, const termios& modes);
    void clear_crash_restore();

    // The read end of the self-pipe, readable once a signal has arrived.
    int wake_fd() const;
    // Empties the pipe; true if a resize came in since the last call.
    bool take_resize();
    // Empties the pipe and leaves what came for take_resize and termination_signal.
    void drain();
    // The end request that arrived, or 0.
    int termination_signal() const;

  private:
    bool installed_ = false;
};

}  // namespace voltab::terminal
