/*
 * Starts the spawner as a child process, sends it launches as sets of descriptors over one socket,
 * and follows the process that comes of each. SpawnerLink::send() queues a weak reference to the
 * launch's ProcessLife and take_answers() serves that queue from the front, so the order of
 * sending is what pairs launches with answers. ProcessLife::dead() drives this while it is
 * unanswered, and afterwards looks at the process itself. Losing the spawner marks the launches
 * still queued as answered without a pid, which dead() reads as dead.
 */
#include "platform/hostlink/spawner_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/helper_process.h"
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
    // A plain dup2 of a descriptor onto itself changes nothing, so close-on-exec could stay set
    // and the socket be shut at the exec. The copy is taken at spawner_control_fd + 1 or higher,
    // so it cannot have the same number.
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

ProcessLife::~ProcessLife() {
    close_pidfd();
}

// A child still running is not waited for: WNOHANG returns 0 and own_child_ stays set, so a later
// call tries again.
void ProcessLife::close_pidfd() {
    if (pidfd_ >= 0) {
        ::close(pidfd_);
        pidfd_ = -1;
    }
    if (own_child_ && pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        own_child_ = false;  // reaped: the pid is no longer ours to wait for
    }
}

void ProcessLife::forked(pid_t pid, int pidfd) {
    answered_ = true;
    own_child_ = true;
    pid_ = pid;
    pidfd_ = pidfd;
}

// An error becomes pid 0, the value an unanswered launch keeps: -11 is stored as 0, 4321 as 4321,
// and dead() needs one test for both.
void ProcessLife::answer(int32_t answer, int pidfd) {
    answered_ = true;
    pid_ = answer > 0 ? pid_t(answer) : 0;
    pidfd_ = pidfd;
}

void ProcessLife::end() {
    if (pidfd_ >= 0) {
        kill_and_continue(pidfd_);
    }
}

// A pidfd turns readable when the whole process has ended. One that was killed but has a thread
// stuck in a call does not show here, which is why dead() asks process_state() as well.
void ProcessLife::release_if_gone() {
    if (pidfd_ >= 0 && readable(pidfd_)) {
        close_pidfd();
        dead_ = true;
    }
}

bool ProcessLife::dead() {
    if (dead_) {
        return true;
    }
    // The drives of a pass share their helper process: it is looked at once for them all.
    const Clock::time_point now = Clock::now();
    if (answered_ && now - alive_at_ < dosbase::life_trusted_for) {
        return false;
    }
    if (!answered_) {
        std::shared_ptr<SpawnerLink> spawner = spawner_.lock();
        if (spawner) {
            spawner->take_answers(false);
            // check() may lose the spawner, which marks this launch answered, hence the further
            // test of answered_ below.
            if (!answered_) {
                spawner->check();
            }
        }
        // Unanswered still: its spawner is there and has it in hand (one that went answered
        // every launch it had).
        if (!answered_) {
            return false;  // it is being made
        }
    }
    if (pid_ <= 0) {
        close_pidfd();
        dead_ = true;
        return true;
    }
    release_if_gone();
    if (dead_) {
        return true;
    }
    switch (process_state(pid_)) {
        case ProcessState::running:
            // Stamped with the time taken before the look, so the trusted span never starts later
            // than what was seen.
            alive_at_ = now;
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

std::shared_ptr<SpawnerLink> SpawnerLink::start(void (*run)(int control),
                                                const std::string& exe_path) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        return nullptr;
    }
    pid_t pid = -1;
    // Only the forking thread lives on in a forked child, and a lock held by another would stay
    // held there, so fork is kept for a process with one thread.
    if (run && own_thread_count() == 1) {
        pid = ::fork();
        // The child drops its copy of the program's end, or it would never see that end close.
        // Should `run` return, _exit skips the exit handlers inherited from the program.
        if (pid == 0) {
            ::close(sv[0]);
            run(sv[1]);
            ::_exit(127);
        }
    } else {
        pid = spawn_binary(exe_path, sv[1]);
    }
    const int error = errno;
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        errno = error;
        return nullptr;
    }
    return std::make_shared<SpawnerLink>(sv[0], pid);
}

bool SpawnerLink::send(const std::vector<int>& theirs, const std::shared_ptr<ProcessLife>& life) {
    if (control_ < 0) {
        return false;
    }
    const char byte = 0;
    if (!send_message(control_, std::string_view(&byte, 1), theirs)) {
        lose();
        return false;
    }
    // Queued only once sent: a launch that was not taken gets no answer and would shift the
    // pairing.
    unanswered_.push_back(life);
    return true;
}

void SpawnerLink::take_answers(bool wait) {
    while (!unanswered_.empty() && control_ >= 0) {
        pollfd p{control_, POLLIN, 0};
        int ready = 0;
        do {
            // The limit holds for each answer anew: three outstanding launches may take up to
            // three times as long.
            ready = ::poll(&p, 1, wait ? int(dosbase::spawner_answer_within.count()) : 0);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0 && !wait) {
            return;  // no answer yet
        }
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
        // The entry is taken off even if its ProcessLife is gone: with A, B and C sent and B
        // dropped, the second answer is discarded and the third still reaches C.
        std::shared_ptr<ProcessLife> life = unanswered_.front().lock();
        unanswered_.pop_front();
        if (life) {
            life->answer(answer, pidfd);
        } else if (pidfd >= 0) {
            ::close(pidfd);
        }
    }
}

void SpawnerLink::check() {
    if (pid_ <= 0) {
        return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // Once reaped, the pid may be given to another process; -1 keeps end() from signalling it.
        pid_ = -1;
        lose();
    } else if (process_state(pid_) == ProcessState::stopped) {
        end();
    }
}

void SpawnerLink::end() {
    lose();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);  // our own child, not yet reaped: the pid is still its
        ::kill(pid_, SIGCONT);
        reap(pid_);
        pid_ = -1;
    }
}

// May run twice, as when check() is followed by the destructor: the second time finds no socket
// and an empty queue.
void SpawnerLink::lose() {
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

}  // namespace voltab::hostlink
