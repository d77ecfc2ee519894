#pragma once

#include <exception>

namespace voltab::terminal {

// The program is asked to end: SIGTERM or SIGHUP arrived, the terminal went away, or the user
// gave up at the "terminal too small" message. The program's main catches it, removes the
// resident service and restores the terminal.
class TerminationRequested : public std::exception {
  public:
    // `signal` is the signal that asked (0: the user, at the size message).
    explicit TerminationRequested(int signal) : signal_(signal) {}
    int signal() const { return signal_; }
    const char* what() const noexcept override {
        return signal_ == 0 ? "ended at the terminal size message" : "ended by a signal";
    }

  private:
    int signal_;
};

}  // namespace voltab::terminal
