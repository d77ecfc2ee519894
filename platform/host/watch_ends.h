#pragma once

#include <signal.h>

#include <string>

#include "platform/hostlink/helper_link.h"
#include "platform/pc/pc.h"

namespace voltab::host {

// What ends --watch at once, between rounds and during one: SIGTERM, SIGINT or SIGHUP, and
// its output gone (a pipe whose reader closed it, a terminal hung up). The signals are blocked
// and read from a signalfd, SIGPIPE is ignored (a write to a closed pipe fails instead), and
// both are seen through one descriptor that a wait on a helper watches too (pc::Attention):
// check_attention then throws terminal::TerminationRequested, which unwinds to the program's
// end, every helper process killed on the way. The signals are as they were once this ends.
class WatchEnds final : public pc::Attention {
  public:
    WatchEnds() = default;
    ~WatchEnds() override;
    WatchEnds(const WatchEnds&) = delete;
    WatchEnds& operator=(const WatchEnds&) = delete;

    // Watches the signals and `output`; false with `error` where that cannot be set up, and
    // nothing left changed.
    bool install(int output, std::string& error);

    // Readable once a signal came or the output went.
    int attention_fd() const override { return epoll_; }
    // Throws terminal::TerminationRequested for the signal that came (SIGPIPE for the output
    // gone); returns where neither did.
    void check_attention() override;
    int ending_signal() const override { return ending_; }
    // What a wait on a helper outside the kernel watches (the drive table's).
    hostlink::WaitHooks hooks();

  private:
    void uninstall();

    int output_ = -1;
    int signals_ = -1;
    int epoll_ = -1;
    int ending_ = 0;
    bool masked_ = false;
    bool pipe_ignored_ = false;
    sigset_t previous_mask_{};
    struct sigaction previous_pipe_ {};
};

}  // namespace voltab::host
