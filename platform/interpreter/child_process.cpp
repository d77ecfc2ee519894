#include "platform/interpreter/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>

extern char** environ;

namespace voltab::interpreter {

namespace {

// Dispositions the child starts with at their defaults whatever this process did with them.
constexpr std::array child_default_signals{SIGINT,  SIGQUIT, SIGTERM, SIGHUP, SIGTSTP,
                                           SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD};
constexpr int first_closed_descriptor = 3;  // stdin, stdout and stderr stay

// Reads a whole int; false at the end of the pipe.
bool read_report(int fd, int& value) {
    char* out = reinterpret_cast<char*>(&value);
    size_t got = 0;
    while (got < sizeof value) {
        ssize_t n = ::read(fd, out + got, sizeof value - got);
        if (n > 0) {
            got += size_t(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// In the child between fork and exec: only calls that are safe after a fork of a process
// with threads.
[[noreturn]] void child(char* const* argv, const char* directory, int status_write, int go_read) {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int sig : child_default_signals) {
        ::sigaction(sig, &deflt, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Nothing inherited but the standard streams and its own pipes, before anything can hold
    // it: a child stuck entering a directory on a dead share must not keep the helpers'
    // sockets (or any other descriptor of the program) open.
    const int low = status_write < go_read ? status_write : go_read;
    const int high = status_write < go_read ? go_read : status_write;
    if (low > first_closed_descriptor) {
        ::close_range(first_closed_descriptor, unsigned(low - 1), 0);
    }
    if (high > low + 1) {
        ::close_range(unsigned(low + 1), unsigned(high - 1), 0);
    }
    ::close_range(unsigned(high + 1), ~0U, 0);

    int error = ::chdir(directory) == 0 ? 0 : errno;
    [[maybe_unused]] ssize_t n = ::write(status_write, &error, sizeof error);
    char go = 0;
    if (error != 0 || ::read(go_read, &go, 1) != 1) {
        ::_exit(exit_not_executable);
    }
    ::execve(argv[0], argv, environ);  // the pipes are close-on-exec
    error = errno;
    n = ::write(status_write, &error, sizeof error);
    ::_exit(exit_not_executable);
}

// `pid` and every process below it, from /proc: the child's own children (a script's
// commands) share our process group, which may be our caller's too, so they are told one by
// one.
std::vector<pid_t> process_tree(pid_t pid) {
    std::vector<pid_t> tree{pid};
    for (size_t i = 0; i < tree.size(); ++i) {
        const std::string tasks = "/proc/" + std::to_string(tree[i]) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        if (!dir) {
            continue;
        }
        while (dirent* task = ::readdir(dir)) {
            if (task->d_name[0] == '.') {
                continue;
            }
            std::ifstream children(tasks + "/" + task->d_name + "/children");
            pid_t child = 0;
            while (children >> child) {
                tree.push_back(child);
            }
        }
        ::closedir(dir);
    }
    return tree;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return exit_lost;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return exit_signal_base + WTERMSIG(status);
    }
    return exit_lost;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && entered_) {
        close_pipes();  // never told to run: it ends at once
        wait_for(pid_);
    } else if (pid_ > 0) {
        abandon();
    }
}

void ChildProcess::close_pipes() {
    for (int* fd : {&status_read_, &go_write_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

ChildProcess::Entered ChildProcess::start(const std::vector<std::string>& argv,
                                          const std::string& directory,
                                          std::chrono::milliseconds deadline, int& error) {
    error = 0;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    int status[2];
    int go[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        error = errno;
        return Entered::failed;
    }
    if (::pipe2(go, O_CLOEXEC) != 0) {
        error = errno;
        ::close(status[0]);
        ::close(status[1]);
        return Entered::failed;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(status[0]);
        ::close(go[1]);
        child(args.data(), directory.c_str(), status[1], go[0]);
    }
    ::close(status[1]);
    ::close(go[0]);
    status_read_ = status[0];
    go_write_ = go[1];
    if (pid < 0) {
        error = errno;
        close_pipes();
        return Entered::failed;
    }
    pid_ = pid;

    pollfd p{status_read_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, int(deadline.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return Entered::late;
    }
    if (ready < 0) {
        error = errno;  // no way to wait for its word: it is not let go on
        ::kill(pid_, SIGKILL);
        close_pipes();
        wait_for(pid_);
        pid_ = -1;
        return Entered::failed;
    }
    int entered = 0;
    if (!read_report(status_read_, entered)) {
        entered = ECHILD;  // it died before it could say
    }
    if (entered != 0) {
        error = entered;
        close_pipes();
        wait_for(pid_);
        pid_ = -1;
        return Entered::failed;
    }
    entered_ = true;
    return Entered::yes;
}

int ChildProcess::wait_for_end(pc::Attention* attention, std::chrono::milliseconds grace) {
    const int pidfd = attention ? int(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
    if (pidfd < 0) {
        return wait_for(pid_);
    }
    for (;;) {
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {attention->attention_fd(), POLLIN, 0}};
        if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
            ::close(pidfd);
            return wait_for(pid_);
        }
        if (fds[0].revents & POLLIN) {
            ::close(pidfd);
            return wait_for(pid_);
        }
        if (!(fds[1].revents & POLLIN)) {
            continue;
        }
        const int signal = attention->ending_signal();
        if (signal == 0) {
            attention->check_attention();  // nothing that ends the program (a resize)
            continue;
        }
        // The child and everything it started; a group of its own as a whole (not ours: it
        // may be our caller's, a script without job control).
        for (pid_t p : process_tree(pid_)) {
            ::kill(p, signal);
        }
        const pid_t group = ::getpgid(pid_);
        if (group > 0 && group != ::getpgrp()) {
            ::kill(-group, signal);
        }
        pollfd end{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&end, 1, int(grace.count()));
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready > 0) {
            wait_for(pid_);
        }
        pid_ = -1;  // reaped, or left to end by itself
        attention->check_attention();
        return exit_lost;  // not reached: the check throws for the signal
    }
}

int ChildProcess::run(int& error, pc::Attention* attention, std::chrono::milliseconds grace) {
    error = 0;
    char go = 1;
    ssize_t sent = 0;
    do {
        sent = ::write(go_write_, &go, 1);
    } while (sent < 0 && errno == EINTR);
    ::close(go_write_);
    go_write_ = -1;
    int exec_error = 0;
    bool failed = read_report(status_read_, exec_error);  // the pipe closes at a good exec
    close_pipes();
    int code = failed ? wait_for(pid_) : wait_for_end(attention, grace);
    pid_ = -1;
    if (failed) {
        error = exec_error;
        return exit_not_executable;
    }
    return code;
}

pid_t ChildProcess::abandon() {
    pid_t pid = pid_;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
    }
    close_pipes();
    pid_ = -1;
    return pid;
}

}  // namespace voltab::interpreter
