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
// the kernel closes its end; then closes the files it holds. A thread of the helper process
// runs this; so does a test's thread with host calls of its own.
void serve_host_requests(int socket, HostFs& fs);

// The helpers in a process of their own, one thread each. A call stuck on a dead share (an
// uninterruptible wait in the kernel that no signal ends) then holds only its thread in that
// process, never the program's own process, which can end at once whatever its helpers do.
//
// start() forks the helper process; start it before the program starts any thread, so that
// the fork copies a process of one thread and little memory. Each launch() starts threads
// there, which is quick where a process per helper would cost a fork each (a tenth of a
// millisecond on a virtual machine). The helper process is not the program's child (it is
// forked by a child that ends at once), leaves the program's session and terminal, keeps
// none of its descriptors but its own sockets, and ends when the program closes its end, or
// ends; it is gone for good once the calls stuck in it, if any, have come back. So it is never
// a zombie of a live process of ours, and keeps neither the terminal nor the program's
// standard output open.
class HelperProcess final : public HelperLauncher {
  public:
    // Nothing when it cannot be started (errno says why).
    static std::unique_ptr<HelperProcess> start();
    ~HelperProcess() override;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    std::vector<int> launch(size_t count) override;

  private:
    HelperProcess(int control, pid_t forker) : control_(control), forker_(forker) {}
    void reap_forker(int options);

    int control_;
    pid_t forker_;  // the child that forked the helper process and ended; reaped soon
};

}  // namespace voltab::doskernel
