#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "platform/doskernel/host_fs.h"

namespace voltab::doskernel {

// Where helpers come from: a launch gives the kernel's ends of sockets (SOCK_SEQPACKET, one
// message a request or a reply) on each of which a new helper serves host requests.
class HelperLauncher {
  public:
    virtual ~HelperLauncher() = default;
    // `count` helpers at once; -1 for each one that cannot be had.
    virtual std::vector<int> launch(size_t count) = 0;
    int launch_one() { return launch(1).front(); }
};

// Serves the requests that come on `socket`, one reply each and in order, with `fs`, until
// the kernel closes its end; then closes the files it holds. A helper process runs this; so
// does a test's thread with host calls of its own.
void serve_host_requests(int socket, HostFs& fs);

// Helpers as processes. A call stuck on a dead share (an uninterruptible wait in the kernel
// that no signal ends) then holds only its helper, never the program's own process, which
// can end at once whatever its helpers do.
//
// start() forks a small server process that forks the helpers of each launch(). Start it before
// the program starts any thread, so that the forks copy a process of one thread and little
// memory. A fork takes its time (a tenth of a millisecond on a virtual machine), so the helpers
// of one launch fork each other, in a tree, rather than all from the server. The server leaves
// the program's session and terminal, reaps every helper (it is their subreaper), and ends
// when the program closes its end (or ends); a helper ends when the program closes its socket,
// once the call it is in (if any) has come back. So no helper is ever a zombie of a live
// process of ours, and none keeps the terminal or the program's standard output open.
class ProcessHelpers final : public HelperLauncher {
  public:
    // Nothing when the server cannot be started.
    static std::unique_ptr<ProcessHelpers> start();
    ~ProcessHelpers() override;
    ProcessHelpers(const ProcessHelpers&) = delete;
    ProcessHelpers& operator=(const ProcessHelpers&) = delete;

    std::vector<int> launch(size_t count) override;

  private:
    ProcessHelpers(int control, pid_t server) : control_(control), server_(server) {}

    int control_;
    pid_t server_;
};

}  // namespace voltab::doskernel
