#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace voltab::interpreter {

// Exit codes of children that did not end with one of their own.
inline constexpr int exit_not_found = 1;         // no program answers to the name
inline constexpr int exit_not_executable = 127;  // found, but the host could not start it
inline constexpr int exit_signal_base = 128;     // killed by signal n: 128 + n
inline constexpr int exit_lost = 255;            // the wait for the child failed

// A host program started in two steps, because entering its directory can hang on a share
// that stopped answering: the child (a fork of this process) enters the directory and says
// how that went, and runs the program only when told to. Until then the terminal stays ours.
// A child whose directory does not answer within the deadline is abandoned: killed, and left
// to end by itself once its call comes back; whoever abandons it reaps it later.
class ChildProcess {
  public:
    enum class Entered { yes, failed, late };

    ChildProcess() = default;
    ~ChildProcess();  // a child never told to run ends without running anything
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Forks the child for `argv` (argv[0] a host path) in `directory`, with default signal
    // handling, no blocked signals and no descriptors beyond 0, 1 and 2, and waits up to
    // `deadline` for it to enter the directory. `error` is the errno of a failure.
    Entered start(const std::vector<std::string>& argv, const std::string& directory,
                  std::chrono::milliseconds deadline, int& error);
    // Runs the program (after `start` said yes) and waits for its end: its exit code, 128 +
    // the signal that ended it, exit_not_executable when it could not be run (`error` says
    // why), exit_lost when the wait failed. A signal that asks this program to end (told by
    // `attention`, where there is one) goes on to the child and the processes it started, and
    // to a process group of its own where it made one, and the child is waited for at most
    // `grace`: then the wait gives up, the child left to end by itself (one stuck on a dead
    // share ends once its call comes back), and attention's check throws as the signal asks.
    int run(int& error, pc::Attention* attention, std::chrono::milliseconds grace);

    // Gives up on a child that is late: it is killed (it ends once its call comes back) and
    // will never run the program. Its pid, for reaping.
    pid_t abandon();

  private:
    void close_pipes();
    // The child's end, waited for as run() says.
    int wait_for_end(pc::Attention* attention, std::chrono::milliseconds grace);

    pid_t pid_ = -1;
    bool entered_ = false;  // it is in its directory, waiting for the word to run
    int status_read_ = -1;  // the child's reports: the directory's errno, then exec's
    int go_write_ = -1;     // one byte: run the program
};

}  // namespace voltab::interpreter
