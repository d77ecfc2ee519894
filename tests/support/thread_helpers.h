#pragma once

// Helpers that are threads of the test's own process, making their host calls with a
// hostside::HostFs of the test's choosing (faults, sizes, calls that block until the test lets them
// go). They speak to the kernel over the same sockets as helper processes do.

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/hostlink/helper_launcher.h"
#include "platform/hostside/host_fs.h"
#include "platform/hostside/serve_requests.h"

namespace voltab::test {

class ThreadHelpers final : public hostlink::HelperLauncher {
  public:
    explicit ThreadHelpers(std::shared_ptr<hostside::HostFs> fs) : fs_(std::move(fs)) {}

    std::vector<hostlink::Launched> launch(size_t count) override {
        std::vector<hostlink::Launched> ours(count);
        for (hostlink::Launched& launched : ours) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
                continue;
            }
            // Detached: a call blocked in the test's HostFs must not hold the kernel's end;
            // the thread ends when the kernel closes its socket and any blocked call is let go.
            std::thread([fs = fs_, socket = sv[1]] {
                hostside::serve_requests(socket, *fs);
            }).detach();
            launched.socket = sv[0];
        }
        return ours;
    }

  private:
    std::shared_ptr<hostside::HostFs> fs_;
};

inline std::shared_ptr<hostlink::HelperLauncher> thread_helpers(
    std::shared_ptr<hostside::HostFs> fs) {
    return std::make_shared<ThreadHelpers>(std::move(fs));
}

}  // namespace voltab::test
