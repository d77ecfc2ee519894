#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace voltab::hostlink {

// What /proc says of a process, as far as a helper's life goes.
enum class ProcessState {
    running,  // running, sleeping, or in a call (however stuck)
    stopped,  // stopped by a signal or traced
    ending,   // a zombie or dead: killed or ended, though a stuck thread may still hold it
    gone,     // no such process
};

// The state in the text of /proc/PID/stat ("1234 (name) S ..."); nothing for text of another
// form. The name may hold blanks and parentheses: the state follows the last ')'.
std::optional<ProcessState> state_of_stat(std::string_view stat);

// The state of process `pid` now.
ProcessState process_state(pid_t pid);

// A pidfd of `pid` (close-on-exec), or -1 with errno; and a signal sent through one. (glibc's
// own declarations of these lack C linkage in C++ before 2.37.)
int open_pidfd(pid_t pid);
bool signal_pidfd(int pidfd, int signal);

// How many threads this process has now; 0 when /proc cannot tell.
int own_thread_count();

}  // namespace voltab::hostlink
