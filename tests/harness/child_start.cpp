/*
 * Forks a process, shapes it as a plan asks, and tells the caller whether its program came to run.
 * The child takes its steps in a fixed order; at the first that fails it sends the step and errno
 * through a pipe and exits. A successful exec closes the child's end of that pipe, so the parent
 * takes end of file as success and a whole record as failure.
 */
#include "tests/harness/child_start.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voltab::harness::detail {
namespace {

constexpr mode_t file_mode = 0644;

// What the child failed at before its program ran.
enum class Step : int { mount_namespace = 1, session, terminal, stream, directory, exec };

struct ChildFailure {
    int step = 0;
    int error = 0;
};

std::string step_text(Step step) {
    switch (step) {
        case Step::mount_namespace:
            return "entering its mount namespace: ";
        case Step::session:
            return "making its process group or session: ";
        case Step::terminal:
            return "taking its terminal: ";
        case Step::stream:
            return "opening its standard streams: ";
        case Step::directory:
            return "entering its working directory: ";
        case Step::exec:
            // No prefix here: a failed exec is told by the system's error text alone.
            return "";
    }
    return "";
}

[[noreturn]] void child_failed(int report, Step step) {
    // errno is taken before the write, which could change it. _exit skips the exit handlers and
    // the stdio buffers copied from the parent, which would otherwise be flushed twice.
    ChildFailure failure{int(step), errno};
    [[maybe_unused]] ssize_t n = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// A descriptor among 0-2 moved above them, so that putting the three in place clobbers none.
int above_standard(int fd) {
    // A source at 0 meant for stdout would be lost once stdin is put at 0, so it is copied to 3 or
    // higher first. A negative fd passes through unchanged, with errno intact for the caller's
    // check.
    return fd >= 0 && fd <= STDERR_FILENO ? ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd;
}

void standard_streams(const ChildPlan& plan, int report) {
    // -1 marks a stream that the second loop leaves alone.
    std::array<int, 3> source{-1, -1, -1};
    for (size_t i = 0; i < source.size(); ++i) {
        const StreamPlan& s = plan.streams[i];
        switch (s.kind) {
            case Stream::Kind::null:
                source[i] = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
                break;
            case Stream::Kind::file:
                source[i] = ::open(s.path, s.flags, file_mode);
                break;
            case Stream::Kind::descriptor:
            case Stream::Kind::pipe:
                source[i] = s.fd;
                break;
            case Stream::Kind::inherit:
            case Stream::Kind::same_as_out:
                continue;
        }
        source[i] = above_standard(source[i]);
        if (source[i] < 0) {
            child_failed(report, Step::stream);
        }
    }
    // Runs only after every source is open and above 2, so no dup2 here can overwrite one still
    // needed. The copies dup2 makes stay open across exec.
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] >= 0 && ::dup2(source[i], int(i)) < 0) {
            child_failed(report, Step::stream);
        }
    }
    // Comes after the loop so that stderr follows the new stdout, not the inherited one.
    if (plan.streams[2].kind == Stream::Kind::same_as_out &&
        ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
        child_failed(report, Step::stream);
    }
}

[[noreturn]] void become(const ChildPlan& plan, int report) {
    // Comes first, so that the paths opened, entered and executed below are looked up in that
    // namespace.
    if (plan.mount_namespace >= 0 && ::setns(plan.mount_namespace, CLONE_NEWNS) != 0) {
        child_failed(report, Step::mount_namespace);
    }
    if (plan.terminal >= 0) {
        // Only a session leader without a controlling terminal can take one, so setsid must come
        // before TIOCSCTTY. It also gives the child its own process group.
        if (::setsid() < 0) {
            child_failed(report, Step::session);
        }
        if (::ioctl(plan.terminal, TIOCSCTTY, 0) != 0) {
            child_failed(report, Step::terminal);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (::dup2(plan.terminal, fd) < 0) {
                child_failed(report, Step::stream);
            }
        }
    } else {
        if (plan.own_group && ::setpgid(0, 0) != 0) {
            child_failed(report, Step::session);
        }
        standard_streams(plan, report);
    }
    // After the streams, so a relative stream path is resolved in the directory the child started
    // in, while a relative program path is resolved in the new one.
    if (plan.cwd != nullptr && ::chdir(plan.cwd) != 0) {
        child_failed(report, Step::directory);
    }
    ::execve(plan.program, plan.argv, plan.envp);
    child_failed(report, Step::exec);
}

}  // namespace

Started start_child(const ChildPlan& plan) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return {-1, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        become(plan, report[1]);
    }
    // Saved because the close below may change errno.
    const int fork_error = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return {-1, std::string("fork: ") + std::strerror(fork_error)};
    }
    if (plan.own_group) {
        ::setpgid(pid, pid);  // here too, so that the group is there whichever side runs first
    }
    ChildFailure failure;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n != ssize_t(sizeof failure)) {
        return {pid, {}};  // the pipe closed at exec: its program runs
    }
    // The failed child is reaped here, so the caller gets no pid and has nothing to wait for.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {  // it is at its _exit
    }
    return {-1, step_text(Step(failure.step)) + std::strerror(failure.error)};
}

}  // namespace voltab::harness::detail
