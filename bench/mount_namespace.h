#pragma once

// A process in a mount namespace of its own where some mounts are taken away: a view of this
// machine's mount table without them, for as long as it lives, for a benchmark to start its
// programs in (its fd() is what setns takes).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace voltab::bench {

class MountNamespace {
  public:
    // `inside` runs in the new namespace and takes the mounts away there; when it says the
    // view is not what was asked (false), there is no namespace (fd() -1).
    explicit MountNamespace(const std::function<bool()>& inside) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            char ok = 0;
            if (unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
                ok = inside() ? 1 : 0;
            }
            [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char ok = 0;
        if (pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok) {
            fd_ = open(("/proc/" + std::to_string(pid_) + "/ns/mnt").c_str(), O_RDONLY);
        }
        close(ready[0]);
    }
    ~MountNamespace() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);  // it only pauses: it goes at once
            waitpid(pid_, nullptr, 0);
        }
    }
    MountNamespace(const MountNamespace&) = delete;
    MountNamespace& operator=(const MountNamespace&) = delete;

    int fd() const { return fd_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace voltab::bench
