/*
 * Turns the ending signals and the loss of the output into one exception. install blocks the
 * signals, routes them to a signalfd and puts that and the output behind one epoll descriptor; a
 * waiter that finds it readable calls check_attention, which finds the cause and throws. uninstall
 * undoes this, from the destructor or a failed install.
 */
#include "platform/host/watch_ends.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/terminal/termination.h"

namespace voltab::host {

namespace {

constexpr std::array<int, 3> ending_signals = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

WatchEnds::~WatchEnds() {
    uninstall();
}

bool WatchEnds::install(int output, std::string& error) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) {
        sigaddset(&set, sig);
    }
    auto fail = [&](const char* what) {
        // The message is made before uninstall, whose own calls could overwrite errno.
        error = std::string("cannot watch ") + what + ": " + std::strerror(errno);
        uninstall();
        return false;
    };
    // Blocking comes before the signalfd: an unblocked signal would take its usual action instead
    // of waiting to be read.
    if (sigprocmask(SIG_BLOCK, &set, &previous_mask_) != 0) {
        return fail("its signals");
    }
    masked_ = true;
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) {
        return fail("its signals");
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        return fail("its signals");
    }
    epoll_event signal_event{};
    signal_event.events = EPOLLIN;
    signal_event.data.fd = signals_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, signals_, &signal_event) != 0) {
        return fail("its signals");
    }
    // Its error and hang-up alone, which epoll always reports (no event asked for): a regular
    // file or /dev/null, which cannot be watched and never go, is left out.
    epoll_event output_event{};
    output_event.data.fd = output;
    // A refusal here does not fail the install; output_ stays -1 and check_attention skips the
    // output.
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, output, &output_event) == 0) {
        output_ = output;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipe_ignored_ = sigaction(SIGPIPE, &ignore, &previous_pipe_) == 0;
    return true;
}

void WatchEnds::uninstall() {
    if (pipe_ignored_) {
        sigaction(SIGPIPE, &previous_pipe_, nullptr);
        pipe_ignored_ = false;
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
        epoll_ = -1;
    }
    if (signals_ >= 0) {
        ::close(signals_);
        signals_ = -1;
    }
    if (masked_) {
        // A signal still pending is delivered at this point, if the earlier mask lets it through.
        sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
        masked_ = false;
    }
    output_ = -1;
}

void WatchEnds::check_attention() {
    signalfd_siginfo info{};
    if (signals_ >= 0 && ::read(signals_, &info, sizeof info) == ssize_t(sizeof info)) {
        // The first signal decides: a SIGINT read after a SIGTERM leaves ending_ as it is, and
        // each later call throws for SIGTERM again.
        ending_ = ending_ == 0 ? int(info.ssi_signo) : ending_;
    }
    if (ending_ == 0 && output_ >= 0) {
        pollfd out{output_, 0, 0};
        if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0) {
            ending_ = SIGPIPE;
        }
    }
    if (ending_ != 0) {
        throw terminal::TerminationRequested(ending_);
    }
}

hostlink::WaitHooks WatchEnds::hooks() {
    hostlink::WaitHooks out;
    out.attention_fd = epoll_;
    // The hook holds this object's address and a copy of epoll_, so hooks is called after install
    // and its result must not outlive the object.
    out.on_attention = [this] { check_attention(); };
    return out;
}

}  // namespace voltab::host
