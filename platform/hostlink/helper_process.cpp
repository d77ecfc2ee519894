#include "platform/hostlink/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/process_state.h"
#include "platform/hostlink/socket_messages.h"

extern char** environ;

namespace voltab::hostlink {

namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Killed, and continued, so that a stopped process goes at once too.
void kill_and_continue(int pidfd) {
    signal_pidfd(pidfd, SIGKILL);
    signal_pidfd(pidfd, SIGCONT);
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The program's binary started as a spawner on `control` (theirs): its pid, or -1 with errno.
pid_t spawn_binary(const std::string& path, int control) {
    // The socket must reach the new program as spawner_control_fd, without close-on-exec.
    int theirs = control;
    if (theirs == spawner_control_fd) {
        theirs = ::fcntl(control, F_DUPFD_CLOEXEC, spawner_control_fd + 1);
        if (theirs < 0) {
            return -1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, spawner_control_fd);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name(spawner_name);
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (theirs != control) {
        ::close(theirs);
    }
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

}  // namespace

// One launch's helper process, as the kernel sees it: told by the spawner's answer.
class HelperProcess::ProcessLife final : public HelperLife {
  public:
    explicit ProcessLife(std::weak_ptr<Spawner> spawner) : spawner_(std::move(spawner)) {}
    ~ProcessLife() override { close_pidfd(); }
    ProcessLife(const ProcessLife&) = delete;
    ProcessLife& operator=(const ProcessLife&) = delete;

    // The spawner's answer: the pid (or -errno) and a pidfd of it (-1 where none came).
    void answer(int32_t answer, int pidfd) {
        answered_ = true;
        pid_ = answer > 0 ? pid_t(answer) : 0;
        pidfd_ = pidfd;
    }
    // Its spawner went before it answered: the process was never made, or is out of reach.
    void unanswered() { answered_ = true; }

    bool dead() override;
    void end() {
        if (pidfd_ >= 0) {
            kill_and_continue(pidfd_);
        }
    }
    pid_t pid() const { return pid_; }
    // Its descriptor let go once the process has ended for good (the pid is kept).
    void release_if_gone() {
        if (pidfd_ >= 0 && readable(pidfd_)) {
            close_pidfd();
            dead_ = true;
        }
    }

  private:
    void close_pidfd() {
        if (pidfd_ >= 0) {
            ::close(pidfd_);
            pidfd_ = -1;
        }
    }

    std::weak_ptr<Spawner> spawner_;
    bool answered_ = false;
    bool dead_ = false;
    pid_t pid_ = 0;
    int pidfd_ = -1;
};

// The program's one spawner now: its control socket, and the launches it has not answered.
class HelperProcess::Spawner {
  public:
    Spawner(int control, pid_t pid) : control_(control), pid_(pid) {}
    ~Spawner() { end(); }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    bool ended() const { return control_ < 0; }
    pid_t pid() const { return pid_; }

    bool send(const std::vector<int>& theirs, const std::shared_ptr<ProcessLife>& life) {
        if (control_ < 0) {
            return false;
        }
        const char byte = 0;
        if (!send_message(control_, std::string_view(&byte, 1), theirs)) {
            lose();
            return false;
        }
        unanswered_.push_back(life);
        return true;
    }

    // The answers there now, or all of them.
    void take_answers(bool wait) {
        while (!unanswered_.empty() && control_ >= 0) {
            if (!wait && !readable(control_)) {
                return;
            }
            pollfd p{control_, POLLIN, 0};
            int ready = 0;
            do {
                ready = ::poll(&p, 1, int(dosbase::spawner_answer_within.count()));
            } while (ready < 0 && errno == EINTR);
            std::string bytes;
            std::vector<int> fds;
            int32_t answer = 0;
            if (ready <= 0 || !receive_message(control_, bytes, fds, sizeof answer) ||
                bytes.size() != sizeof answer) {
                for (int fd : fds) {
                    ::close(fd);
                }
                lose();  // a spawner that does not answer is of no more use
                return;
            }
            std::memcpy(&answer, bytes.data(), sizeof answer);
            for (size_t i = 1; i < fds.size(); ++i) {
                ::close(fds[i]);
            }
            const int pidfd = fds.empty() ? -1 : fds.front();
            std::shared_ptr<ProcessLife> life = unanswered_.front().lock();
            unanswered_.pop_front();
            if (life) {
                life->answer(answer, pidfd);
            } else if (pidfd >= 0) {
                ::close(pidfd);
            }
        }
    }

    // A spawner that ended is reaped, one that is stopped is killed and reaped.
    void check() {
        if (pid_ <= 0) {
            return;
        }
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            lose();
        } else if (process_state(pid_) == ProcessState::stopped) {
            end();
        }
    }

    // Killed (it makes no host call, so it goes at once) and reaped.
    void end() {
        lose();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);  // our own child, not yet reaped: the pid is still its
            ::kill(pid_, SIGCONT);
            reap(pid_);
            pid_ = -1;
        }
    }

  private:
    void lose() {
        if (control_ >= 0) {
            ::close(control_);
            control_ = -1;
        }
        for (const std::weak_ptr<ProcessLife>& waiting : unanswered_) {
            if (std::shared_ptr<ProcessLife> life = waiting.lock()) {
                life->unanswered();
            }
        }
        unanswered_.clear();
    }

    int control_;
    pid_t pid_;  // the program's child, reaped when it ends
    std::deque<std::weak_ptr<ProcessLife>> unanswered_;
};

bool HelperProcess::ProcessLife::dead() {
    if (dead_) {
        return true;
    }
    if (!answered_) {
        std::shared_ptr<Spawner> spawner = spawner_.lock();
        if (spawner) {
            spawner->take_answers(false);
            if (!answered_) {
                spawner->check();
            }
        }
        if (!answered_) {
            if (spawner && !spawner->ended()) {
                return false;  // it is being made
            }
            answered_ = true;
        }
    }
    if (pid_ <= 0 || (pidfd_ >= 0 && readable(pidfd_))) {
        dead_ = true;
        return true;
    }
    switch (process_state(pid_)) {
        case ProcessState::running:
            return false;
        case ProcessState::stopped:
            end();
            break;
        case ProcessState::ending:
        case ProcessState::gone:
            break;
    }
    dead_ = true;
    return true;
}

std::unique_ptr<HelperProcess> HelperProcess::start(SpawnerEntry entry) {
    std::unique_ptr<HelperProcess> helpers(new HelperProcess(std::move(entry)));
    if (!helpers->start_spawner()) {
        return nullptr;
    }
    return helpers;
}

HelperProcess::~HelperProcess() {
    for (const std::shared_ptr<ProcessLife>& life : lives_) {
        life->end();
    }
    spawner_.reset();
}

bool HelperProcess::start_spawner() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        error_ = errno;
        return false;
    }
    pid_t pid = -1;
    if (entry_.run && own_thread_count() == 1) {
        pid = ::fork();
        if (pid == 0) {
            ::close(sv[0]);
            entry_.run(sv[1]);
            ::_exit(127);
        }
    } else {
        pid = spawn_binary(entry_.exe_path, sv[1]);
    }
    const int error = errno;
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        error_ = error;
        errno = error;
        return false;
    }
    spawner_ = std::make_shared<Spawner>(sv[0], pid);
    return true;
}

pid_t HelperProcess::spawner_pid() const {
    return spawner_ ? spawner_->pid() : -1;
}

void HelperProcess::check() {
    if (spawner_) {
        spawner_->check();
        if (spawner_->ended()) {
            spawner_.reset();
        }
    }
}

bool HelperProcess::send_batch(const std::vector<int>& theirs, std::shared_ptr<ProcessLife>& life) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!spawner_ && !start_spawner()) {
            return false;
        }
        life = std::make_shared<ProcessLife>(spawner_);
        if (spawner_->send(theirs, life)) {
            lives_.push_back(life);
            return true;
        }
        spawner_.reset();  // it went since it was last seen: once more with a new one
    }
    error_ = EPIPE;
    return false;
}

std::vector<Launched> HelperProcess::launch(size_t count) {
    check();
    if (spawner_) {
        spawner_->take_answers(false);
    }
    for (const std::shared_ptr<ProcessLife>& life : lives_) {
        life->release_if_gone();
    }
    std::vector<Launched> out(count);
    std::vector<int> theirs;
    std::vector<size_t> index;  // out's positions of theirs, in order
    for (size_t i = 0; i < count; ++i) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            error_ = errno;
            continue;
        }
        out[i].socket = sv[0];
        theirs.push_back(sv[1]);
        index.push_back(i);
    }
    // Each batch is one helper process; should the spawner not take one, our ends of that
    // batch are closed, and the kernel finds those drives without a helper at once.
    for (size_t at = 0; at < theirs.size(); at += max_descriptors) {
        const size_t end = std::min(theirs.size(), at + max_descriptors);
        std::vector<int> batch(theirs.begin() + long(at), theirs.begin() + long(end));
        std::shared_ptr<ProcessLife> life;
        const bool sent = send_batch(batch, life);
        for (size_t k = at; k < end; ++k) {
            Launched& launched = out[index[k]];
            if (sent) {
                launched.life = life;
            } else {
                ::close(launched.socket);
                launched.socket = -1;
            }
        }
    }
    for (int fd : theirs) {
        ::close(fd);
    }
    return out;
}

std::vector<pid_t> HelperProcess::helper_pids() {
    if (spawner_) {
        spawner_->take_answers(true);
    }
    std::vector<pid_t> pids;
    for (const std::shared_ptr<ProcessLife>& life : lives_) {
        if (life->pid() > 0) {
            pids.push_back(life->pid());
        }
    }
    return pids;
}

}  // namespace voltab::hostlink
