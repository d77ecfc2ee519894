#include "platform/doskernel/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/doskernel/host_jobs.h"
#include "platform/doskernel/host_request.h"

namespace voltab::doskernel {

namespace {

constexpr int control_fd = 3;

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
// the terminal of the program's caller open.
void detach_standard_streams() {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) {
        return;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        ::dup2(null, fd);
    }
    if (null > 2) {
        ::close(null);
    }
}

// In a new thread: becomes the helpers for `sockets`, halving the set at each thread it
// starts, so that they come up in parallel: this one serves sockets[0], the others are
// started from here and from those it starts.
void start_helpers(std::vector<int> sockets) {
    while (sockets.size() > 1) {
        const size_t half = sockets.size() / 2;
        std::vector<int> rest(sockets.begin() + long(half), sockets.end());
        sockets.resize(half);
        std::thread([rest = std::move(rest)] { start_helpers(rest); }).detach();
    }
    serve_host_requests(sockets[0], *real_host_fs());
}

// The helper process: a thread for each socket that comes, until the program closes its end.
[[noreturn]] void run_helpers(int control) {
    ::setsid();  // no terminal: its signals and hang-up never reach a helper
    reset_signals();
    if (control != control_fd) {
        ::dup2(control, control_fd);
    }
    detach_standard_streams();
    ::close_range(control_fd + 1, ~0U, 0);
    std::vector<int> sockets;
    while (receive_descriptors(control_fd, sockets)) {
        std::thread([sockets] { start_helpers(sockets); }).detach();
    }
    // Idle helpers go with the process; one stuck in a call holds it until the call is back.
    ::_exit(0);
}

}  // namespace

void serve_host_requests(int socket, HostFs& fs) {
    HelperFiles files;
    std::string message;
    for (;;) {
        // The length first, so that the buffer is as large as the request, no larger.
        ssize_t n = ::recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (n < 0 && errno == EINTR) {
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
        HostReply reply;
        if (request) {
            reply = perform(fs, files, *request);
        } else {
            reply.fault = EPROTO;
            reply.found = Found::fault;
        }
        reply.done_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        if (!send_message(socket, encode(reply))) {
            break;
        }
    }
    files.close_all(fs);
    ::close(socket);
}

std::unique_ptr<HelperProcess> HelperProcess::start() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        return nullptr;
    }
    // Forked by a child that ends at once: the helper process is nobody's child of ours.
    pid_t forker = ::fork();
    if (forker < 0) {
        int error = errno;
        ::close(sv[0]);
        ::close(sv[1]);
        errno = error;
        return nullptr;
    }
    if (forker == 0) {
        ::close(sv[0]);
        if (::fork() == 0) {
            run_helpers(sv[1]);
        }
        ::_exit(0);
    }
    ::close(sv[1]);
    return std::unique_ptr<HelperProcess>(new HelperProcess(sv[0], forker));
}

void HelperProcess::reap_forker(int options) {
    if (forker_ > 0) {
        pid_t r = 0;
        do {
            r = ::waitpid(forker_, nullptr, options);
        } while (r < 0 && errno == EINTR);
        if (r != 0) {
            forker_ = -1;
        }
    }
}

HelperProcess::~HelperProcess() {
    ::close(control_);
    reap_forker(0);  // it ended right after its fork
}

std::vector<int> HelperProcess::launch(size_t count) {
    reap_forker(WNOHANG);
    std::vector<int> ours;
    std::vector<int> theirs;
    for (size_t i = 0; i < count; ++i) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            ours.push_back(-1);
            continue;
        }
        ours.push_back(sv[0]);
        theirs.push_back(sv[1]);
    }
    // Should the server be gone, the helpers' ends close here unsent, and the kernel finds
    // its ends without a helper at their first use.
    for (size_t at = 0; at < theirs.size(); at += max_descriptors) {
        std::vector<int> batch(
            theirs.begin() + long(at),
            theirs.begin() + long(std::min(theirs.size(), at + max_descriptors)));
        send_descriptors(control_, batch);
    }
    close_all(theirs, 0, theirs.size());
    return ours;
}

}  // namespace voltab::doskernel
