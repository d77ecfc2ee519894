#include "platform/hostside/helper_processes.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/helper_process.h"
#include "platform/hostlink/process_state.h"
#include "platform/hostlink/socket_messages.h"
#include "platform/hostside/host_fs.h"
#include "platform/hostside/serve_in_turn.h"

namespace voltab::hostside {

namespace {

constexpr int control_fd = hostlink::spawner_control_fd;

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

// A helper process: its sockets served in turn on one thread while the calls are quick, each
// on a thread of its own once one is not (serve_in_turn), until the kernel has closed them all.
// One stuck in a call holds the process until the call is back. The process's first thread
// only watches and waits: killed, it ends at once, and the process shows as a zombie however
// many of its threads a dead share holds (a first thread stuck in a call would show the
// process as alive, and hold its sockets open, so that nobody could tell it had been killed).
[[noreturn]] void run_helpers(const std::vector<int>& sockets) {
    ::prctl(PR_SET_NAME, "voltab-host");
    close_all_but(sockets);
    // One heap for all its threads: each would make one of its own at its first allocation,
    // and they allocate little.
    ::mallopt(M_ARENA_MAX, 1);
    serve_in_turn(sockets, *real_host_fs(), dosbase::served_in_turn_within);
    ::_exit(0);
}

// A helper process for `sockets`, forked; its pid (or -errno) and a pidfd of it for the answer.
// The child waits at a gate until its pidfd is open, so that the pid (reaped by the system
// once it ends) cannot name another process by then.
int32_t fork_helpers(const std::vector<int>& sockets, int& pidfd) {
    pidfd = -1;
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
        return -int32_t(errno);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(control_fd);
        ::close(gate[1]);
        char byte = 0;
        while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(gate[0]);
        run_helpers(sockets);
    }
    const int32_t answer = pid > 0 ? int32_t(pid) : -int32_t(errno);
    if (pid > 0) {
        pidfd = hostlink::open_pidfd(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // the child goes on
    return answer;
}

}  // namespace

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
    std::string bytes;
    std::vector<int> sockets;
    for (;;) {
        if (!hostlink::receive_message(control_fd, bytes, sockets, 1)) {
            break;
        }
        // Every launch is answered, one whose sockets did not come too (no process for it):
        // the kernel pairs the answers with its launches in order.
        int pidfd = -1;
        int32_t answer = -EBADMSG;
        if (!sockets.empty()) {
            answer = fork_helpers(sockets, pidfd);
            close_all(sockets, 0, sockets.size());
        }
        std::vector<int> attached;
        if (pidfd >= 0) {
            attached.push_back(pidfd);
        }
        const bool sent = hostlink::send_message(
            control_fd, std::string_view(reinterpret_cast<const char*>(&answer), sizeof answer),
            attached);
        if (pidfd >= 0) {
            ::close(pidfd);
        }
        if (!sent) {
            break;
        }
    }
    ::_exit(0);
}

[[noreturn]] void run_helper_process(const std::vector<int>& sockets) {
    ::setsid();
    reset_signals();
    detach_standard_streams();
    run_helpers(sockets);
}

bool started_as_spawner(int argc, char** argv) {
    if (argc < 1 || !argv[0] || std::string_view(argv[0]) != hostlink::spawner_name) {
        return false;
    }
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(control_fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
           type == SOCK_SEQPACKET;
}

}  // namespace voltab::hostside
