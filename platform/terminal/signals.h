#pragma once

#include <signal.h>
#include <termios.h>

#include <span>
#include <string>

namespace voltab::terminal {

// What signals mean to the terminal, collected for the main loop through a self-pipe:
// SIGWINCH (a resize), SIGTERM, SIGHUP and SIGINT (an end request), SIGTSTP (a request to
// stop, unless it was ignored when the hub was installed: the terminal is put back first).
// Faults (SIGSEGV, SIGABRT, SIGBUS, SIGFPE) restore the terminal with a prepared reset string
// and the saved tty modes, then die by the same signal.
//
// Signal handlers can only reach static data; one SignalHub may be installed at a time and it
// owns that data while it is.
class SignalHub {
  public:
    SignalHub() = default;
    SignalHub(const SignalHub&) = delete;
    SignalHub& operator=(const SignalHub&) = delete;
    ~SignalHub() { uninstall(); }

    // False, with what was refused in `error`, when the pipe or a handler cannot be set up;
    // nothing is left installed then.
    bool install(std::string& error);
    void uninstall();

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

    // True if a stop request (SIGTSTP) came since the last call.
    bool take_stop_request();
    // Whether stop requests come to take_stop_request (SIGTSTP was not ignored).
    bool catches_stop() const { return catches_stop_; }
    // Stops the process group, as the terminal's suspend key stops a job, and returns once it
    // has been continued (the shell's fg).
    void stop_process_group();
    // For an ending in the background: setting the terminal's modes there stops the process
    // (SIGTTOU) instead of letting it end.
    void allow_background_modes();
    // While a child program has the terminal, SIGTSTP stops the program with it (the child's
    // own suspend key stops its whole process group, as a shell expects of a job): `child`
    // true. False: stop requests come to take_stop_request again.
    void hand_stop_to_system(bool child);

  private:
    bool installed_ = false;
    bool catches_stop_ = false;
};

// Sets `handler` (with `flags`) for each of `signals`, keeping what it replaces in
// `previous[signal]` (nullptr: nothing is kept, as when what was there first is kept
// already). At the first signal refused it puts back those it set (if kept), names the signal
// and the reason in `error`, and returns false.
bool set_handlers(std::span<const int> signals, void (*handler)(int), int flags,
                  struct sigaction* previous, std::string& error);
// Puts back what set_handlers replaced.
void restore_handlers(std::span<const int> signals, const struct sigaction* previous);

}  // namespace voltab::terminal
