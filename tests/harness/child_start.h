#pragma once

// How the harness makes a process: everything worked out before the fork, so that the child
// makes only calls that are safe between fork and exec in a process with threads, and what it
// failed at, before its program ran, told back over a close-on-exec pipe.

#include <sys/types.h>

#include <array>
#include <string>

#include "tests/harness/process.h"

namespace voltab::harness::detail {

// Where one of the child's standard streams comes from.
struct StreamPlan {
    Stream::Kind kind = Stream::Kind::null;
    int fd = -1;                 // a descriptor of ours, or the child's end of a pipe
    const char* path = nullptr;  // a file
    int flags = 0;
};

struct ChildPlan {
    const char* program = nullptr;  // a path
    char** argv = nullptr;
    char** envp = nullptr;
    const char* cwd = nullptr;  // nullptr: ours
    std::array<StreamPlan, 3> streams{};
    int terminal = -1;  // the slave side of its terminal, or -1
    bool own_group = false;
    int mount_namespace = -1;
};

struct Started {
    pid_t pid = -1;
    std::string failure;  // what failed, when there is no process
};

// Forks and makes the child what `plan` says; returns once its program runs, or once the
// child has told what it failed at and has been reaped.
Started start_child(const ChildPlan& plan);

}  // namespace voltab::harness::detail
