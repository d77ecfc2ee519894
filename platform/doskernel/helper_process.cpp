#include "platform/doskernel/helper_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/doskernel/host_jobs.h"
#include "platform/doskernel/host_request.h"

namespace voltab::doskernel {

namespace {

constexpr int control_fd = 3;
using Clock = std::chrono::steady_clock;
// How long a helper looks for the next request after a reply before it sleeps.
constexpr auto spin_for = std::chrono::microseconds(30);

bool send_message(int socket, const std::string& bytes) {
    for (;;) {
        if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Descriptors handed over in one message: at most what the kernel takes in one.
constexpr size_t max_descriptors = 250;

// Hands `fds` over `socket`; the receiver gets its own copies.
bool send_descriptors(int socket, const std::vector<int>& fds) {
    char byte = 0;
    iovec io{&byte, 1};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    for (;;) {
        if (::sendmsg(socket, &msg, MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// The descriptors of the next message on `socket`; false once it has closed.
bool receive_descriptors(int socket, std::vector<int>& fds) {
    for (;;) {
        char byte = 0;
        iovec io{&byte, 1};
        std::vector<char> control(CMSG_SPACE(sizeof(int) * max_descriptors));
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        fds.clear();
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const char* data = reinterpret_cast<const char*>(CMSG_DATA(c));
                for (size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, data + i * sizeof(int), sizeof(int));
                    fds.push_back(fd);
                }
            }
        }
        if (!fds.empty()) {
            return true;
        }
    }
}

void close_all(const std::vector<int>& fds, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        ::close(fds[i]);
    }
}

// Default handling of every signal, none blocked: whatever the program had set up, the helper
// process starts clean.
void reset_signals() {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::sigaction(sig, &deflt, nullptr);
        }
    }
    struct sigaction ignore = deflt;
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Standard input and output on /dev/null: a helper stuck on a share must not keep a pipe or
// the terminal of the program's caller open. Without /dev/null they are closed instead.
void detach_standard_streams() {
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null < 0 || ::dup2(null, fd) < 0) {
            ::close(fd);
        }
    }
    if (null > 2) {
        ::close(null);
    }
}

// Closes every descriptor from 3 up but `keep`.
void close_all_but(std::vector<int> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (int fd : keep) {
        if (fd >= int(from)) {
            if (fd > int(from)) {
                ::close_range(from, unsigned(fd - 1), 0);
            }
            from = unsigned(fd + 1);
        }
    }
    ::close_range(from, ~0U, 0);
}

// The helpers still serving in this helper process; the last one to end ends it.
struct Serving {
    std::mutex mutex;
    std::condition_variable done;
    size_t left = 0;
};

// A helper's stack: what serving one request takes, many times over (a thread's default, 8 MiB,
// made every start of a helper slower).
constexpr size_t helper_stack_bytes = size_t(512) * 1024;

struct HelperStart {
    int socket;
    Serving* serving;
};

void* serve_and_count(void* argument) {
    std::unique_ptr<HelperStart> start(static_cast<HelperStart*>(argument));
    helper::serve_requests(start->socket, *real_host_fs());
    std::lock_guard lock(start->serving->mutex);
    if (--start->serving->left == 0) {
        start->serving->done.notify_one();
    }
    return nullptr;
}

// The helper of `socket` in a thread of its own; without one, the socket is closed, and the
// kernel finds that drive's helper gone at its first call.
void start_helper(int socket, Serving& serving) {
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, helper_stack_bytes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        auto* start = new HelperStart{socket, &serving};
        pthread_t thread;
        started = pthread_create(&thread, &attributes, serve_and_count, start) == 0;
        if (!started) {
            delete start;
        }
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        ::close(socket);
        std::lock_guard lock(serving.mutex);
        --serving.left;
    }
}

// A helper process: a thread for each of `sockets`, until the kernel has closed them all. One
// stuck in a call holds the process until the call is back.
[[noreturn]] void run_helpers(std::vector<int> sockets) {
    ::prctl(PR_SET_NAME, "voltab-host");
    close_all_but(sockets);
    // One heap for all its threads: each would make one of its own at its first allocation,
    // and they allocate little.
    ::mallopt(M_ARENA_MAX, 1);
    Serving serving;
    serving.left = sockets.size();
    // One after the other, in the order of the drives, which the kernel's first calls follow:
    // each serves as soon as it is made. (Threads that made the others' in a tree came up in
    // twice the time: making a thread takes the process's memory map, one at a time.)
    for (int socket : sockets) {
        start_helper(socket, serving);
    }
    std::unique_lock lock(serving.mutex);
    serving.done.wait(lock, [&] { return serving.left == 0; });
    ::_exit(0);
}

// The spawner: a helper process for each set of sockets that comes, its pid (or -errno) sent
// back, until the program closes its end. It makes no host call, so nothing can hold it, and
// the program can wait for its end.
[[noreturn]] void run_spawner(int control) {
    ::setsid();  // no terminal: its signals and hang-up never reach a helper
    reset_signals();
    struct sigaction reap {};
    reap.sa_handler = SIG_IGN;  // its helper processes are reaped by the system
    sigemptyset(&reap.sa_mask);
    ::sigaction(SIGCHLD, &reap, nullptr);
    ::prctl(PR_SET_NAME, "voltab-spawner");
    if (control != control_fd) {
        ::dup2(control, control_fd);
    }
    detach_standard_streams();
    ::close_range(control_fd + 1, ~0U, 0);
    std::vector<int> sockets;
    while (receive_descriptors(control_fd, sockets)) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(control_fd);
            run_helpers(sockets);
        }
        int32_t answer = pid > 0 ? int32_t(pid) : -int32_t(errno);
        close_all(sockets, 0, sockets.size());
        if (!send_message(control_fd,
                          std::string(reinterpret_cast<const char*>(&answer), sizeof answer))) {
            break;
        }
    }
    ::_exit(0);
}

// How long the spawner may take to answer a launch (with the helper process's pid, or -errno),
// where somebody waits for the answer.
constexpr auto spawner_answer_within = std::chrono::milliseconds(5000);

}  // namespace

namespace helper {

void serve_requests(int socket, HostFs& fs) {
    OpenFiles files;
    std::string message;
    Clock::time_point last_reply{};
    for (;;) {
        // The length first, so that the buffer is as large as the request, no larger. Right
        // after a reply the next request is looked for a moment before the thread sleeps: the
        // kernel's calls come in runs (a pass over the drives), and a wake-up costs more than
        // a local drive's answer.
        const bool spin = Clock::now() - last_reply < spin_for;
        ssize_t n = ::recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC | (spin ? MSG_DONTWAIT : 0));
        if (n < 0 && (errno == EINTR || (spin && (errno == EAGAIN || errno == EWOULDBLOCK)))) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        message.resize(size_t(n));
        if (::recv(socket, message.data(), message.size(), 0) != n) {
            break;
        }
        std::optional<HostRequest> request = decode_request(message);
        ReplyMessage reply;
        if (request) {
            reply.reply = perform(fs, files, *request);
        } else {
            DoneReply refused;  // not a request of ours: the kernel takes it for a drive fault
            refused.fault = EPROTO;
            reply.reply = refused;
        }
        reply.done_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        if (!send_message(socket, encode(reply))) {
            break;
        }
        last_reply = Clock::now();
    }
    files.close_all(fs);
    ::close(socket);
}

}  // namespace helper

std::unique_ptr<HelperProcess> HelperProcess::start() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        return nullptr;
    }
    pid_t spawner = ::fork();
    if (spawner < 0) {
        int error = errno;
        ::close(sv[0]);
        ::close(sv[1]);
        errno = error;
        return nullptr;
    }
    if (spawner == 0) {
        ::close(sv[0]);
        run_spawner(sv[1]);
    }
    ::close(sv[1]);
    return std::unique_ptr<HelperProcess>(new HelperProcess(sv[0], spawner));
}

void HelperProcess::lose_spawner(int error) {
    error_ = error;
    if (control_ >= 0) {
        ::close(control_);
        control_ = -1;
    }
    // Without its control socket it ends at once, if it has not already: it never waits on
    // anything else, so this wait is short.
    if (spawner_ > 0) {
        pid_t reaped = 0;
        do {
            reaped = ::waitpid(spawner_, nullptr, 0);
        } while (reaped < 0 && errno == EINTR);
        spawner_ = -1;
    }
}

HelperProcess::~HelperProcess() {
    lose_spawner(error_);  // the helpers end as the kernel closes their sockets
}

bool HelperProcess::spawn(const std::vector<int>& sockets) {
    if (control_ < 0) {
        error_ = EPIPE;
        return false;
    }
    if (!send_descriptors(control_, sockets)) {
        lose_spawner(errno);
        return false;
    }
    ++answers_due_;
    return true;
}

void HelperProcess::take_answers(bool wait) {
    while (answers_due_ > 0 && control_ >= 0) {
        pollfd p{control_, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, wait ? int(spawner_answer_within.count()) : 0);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0 && !wait) {
            return;  // not yet: it is read at the next launch
        }
        int32_t answer = 0;
        ssize_t n = ready > 0 ? ::recv(control_, &answer, sizeof answer, MSG_DONTWAIT) : -1;
        if (n != ssize_t(sizeof answer)) {
            // A spawner that does not answer is of no more use.
            lose_spawner(ready == 0 ? ETIMEDOUT : n == 0 ? EPIPE : errno);
            return;
        }
        --answers_due_;
        if (answer > 0) {
            helper_pids_.push_back(pid_t(answer));
        } else {
            // It could not fork: the sockets of that launch find no helper at their first use.
            error_ = -answer;
        }
    }
}

const std::vector<pid_t>& HelperProcess::helper_pids() {
    take_answers(true);
    return helper_pids_;
}

std::vector<int> HelperProcess::launch(size_t count) {
    take_answers(false);
    std::vector<int> ours;
    std::vector<int> theirs;
    for (size_t i = 0; i < count; ++i) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            error_ = errno;
            ours.push_back(-1);
            continue;
        }
        ours.push_back(sv[0]);
        theirs.push_back(sv[1]);
    }
    // Each batch is one helper process; should the spawner not take one, our ends of that
    // batch are closed, and the kernel finds those drives without a helper at once.
    std::vector<size_t> index;  // ours' positions of theirs, in order
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] >= 0) {
            index.push_back(i);
        }
    }
    for (size_t at = 0; at < theirs.size(); at += max_descriptors) {
        const size_t end = std::min(theirs.size(), at + max_descriptors);
        std::vector<int> batch(theirs.begin() + long(at), theirs.begin() + long(end));
        if (!spawn(batch)) {
            for (size_t k = at; k < end; ++k) {
                ::close(ours[index[k]]);
                ours[index[k]] = -1;
            }
        }
    }
    close_all(theirs, 0, theirs.size());
    return ours;
}

}  // namespace voltab::doskernel
