#include "platform/doskernel/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/doskernel/host_jobs.h"
#include "platform/doskernel/host_request.h"

namespace voltab::doskernel {

namespace {

// Larger than any message: a read of 65535 bytes and its reply's fields.
constexpr size_t message_capacity = 256 * 1024;
constexpr int server_control_fd = 3;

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

// In a fork of the server: becomes the helpers for `sockets`, halving the set at each fork
// so that they come up in parallel: one serves sockets[0], the others are its descendants.
[[noreturn]] void become_helpers(std::vector<int> sockets) {
    while (sockets.size() > 1) {
        size_t half = sockets.size() / 2;
        pid_t child = ::fork();
        if (child == 0) {
            close_all(sockets, 0, half);
            sockets.erase(sockets.begin(), sockets.begin() + long(half));
        } else {
            // A failed fork closes those sockets too: the kernel sees their helpers gone.
            close_all(sockets, half, sockets.size());
            sockets.resize(half);
        }
    }
    serve_host_requests(sockets[0], *real_host_fs());
    ::_exit(0);
}

// Default handling of every signal, none blocked: whatever the program had set up, a helper
// starts clean. Children are reaped by the kernel as they end.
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
    ::sigaction(SIGCHLD, &ignore, nullptr);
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

[[noreturn]] void run_server(int control) {
    ::setsid();  // no terminal: its signals and hang-up never reach a helper
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // helpers whose parent helper ended come here
    reset_signals();
    if (control != server_control_fd) {
        ::dup2(control, server_control_fd);
    }
    detach_standard_streams();
    ::close_range(server_control_fd + 1, ~0U, 0);
    std::vector<int> sockets;
    for (;;) {
        if (!receive_descriptors(server_control_fd, sockets)) {
            ::_exit(0);
        }
        if (::fork() == 0) {
            ::close(server_control_fd);
            become_helpers(sockets);  // children reaped at once, as here
        }
        close_all(sockets, 0, sockets.size());
    }
}

}  // namespace

void serve_host_requests(int socket, HostFs& fs) {
    HelperFiles files;
    std::vector<char> buffer(message_capacity);
    for (;;) {
        ssize_t n = ::recv(socket, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        std::optional<HostRequest> request;
        if (size_t(n) <= buffer.size()) {
            request = decode_request(std::string_view(buffer.data(), size_t(n)));
        }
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

std::unique_ptr<ProcessHelpers> ProcessHelpers::start() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        return nullptr;
    }
    pid_t server = ::fork();
    if (server < 0) {
        ::close(sv[0]);
        ::close(sv[1]);
        return nullptr;
    }
    if (server == 0) {
        ::close(sv[0]);
        run_server(sv[1]);
    }
    ::close(sv[1]);
    return std::unique_ptr<ProcessHelpers>(new ProcessHelpers(sv[0], server));
}

ProcessHelpers::~ProcessHelpers() {
    ::close(control_);
    // The server ends as soon as it reads the end; it never waits on a share.
    while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::vector<int> ProcessHelpers::launch(size_t count) {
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
