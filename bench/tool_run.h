#pragma once

// Another tool run beside the program (df, duf): its output thrown away, timed from its spawn
// to its end, which is seen the moment it comes (a pidfd).

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace voltab::bench {

class ToolRun {
  public:
    struct Ended {
        double ms;   // from the spawn to the end
        int status;  // the exit status, or -1 when a signal ended it
    };

    // `mount_namespace`: a descriptor of the mount namespace to run the tool in (-1: ours).
    explicit ToolRun(const std::vector<std::string>& args, int mount_namespace = -1) {
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        start_ = std::chrono::steady_clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            if (mount_namespace >= 0 && setns(mount_namespace, CLONE_NEWNS) != 0) {
                _exit(126);
            }
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ > 0) {
            done_ = int(syscall(SYS_pidfd_open, pid_, 0));
        }
    }
    ~ToolRun() {
        if (done_ >= 0) {
            close(done_);
        }
        if (pid_ > 0) {
            // One stuck on a dead mount cannot be waited for: it is reaped if it has gone, else
            // left to end by itself.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, WNOHANG);
        }
    }
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    bool started() const { return pid_ > 0 && done_ >= 0; }

    // Its end within `limit_s`; nothing when it was still running then: it is killed, and may
    // stay in a stuck call until what holds it lets go (reap() waits for that).
    std::optional<Ended> wait(double limit_s) {
        if (!started()) {
            return std::nullopt;
        }
        pollfd p{done_, POLLIN, 0};
        if (poll(&p, 1, int(limit_s * 1000)) != 1) {
            kill(pid_, SIGKILL);
            return std::nullopt;
        }
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                .count();
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return Ended{ms, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    void reap() {
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int done_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace voltab::bench
