#include "platform/doskernel/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Hands `fd` over `socket`; the receiver gets its own copy.
bool send_descriptor(int socket, int fd) {
    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    for (;;) {
        if (::sendmsg(socket, &msg, MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// The descriptor that came on `socket`, or -1 once it has closed.
int receive_descriptor(int socket) {
    for (;;) {
        char byte = 0;
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
            return fd;
        }
    }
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
    reset_signals();
    if (control != server_control_fd) {
        ::dup2(control, server_control_fd);
    }
    detach_standard_streams();
    ::close_range(server_control_fd + 1, ~0U, 0);
    for (;;) {
        int socket = receive_descriptor(server_control_fd);
        if (socket < 0) {
            ::_exit(0);
        }
        pid_t helper = ::fork();
        if (helper == 0) {
            ::close(server_control_fd);
            ::signal(SIGCHLD, SIG_DFL);
            serve_host_requests(socket, *real_host_fs());
            ::_exit(0);
        }
        ::close(socket);  // a failed fork closes it too: the kernel sees the helper gone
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

int ProcessHelpers::launch() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        return -1;
    }
    bool sent = send_descriptor(control_, sv[1]);
    ::close(sv[1]);
    if (!sent) {
        ::close(sv[0]);
        return -1;
    }
    return sv[0];
}

}  // namespace voltab::doskernel
