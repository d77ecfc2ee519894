#pragma once

// Helpers that are threads of the test's own process, making their host calls with a HostFs
// of the test's choosing (faults, sizes, calls that block until the test lets them go). They
// speak to the kernel over the same sockets as helper processes do.

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/doskernel/helper_process.h"
#include "platform/doskernel/host_fs.h"

namespace voltab::test {

class ThreadHelpers final : public doskernel::HelperLauncher {
  public:
    explicit ThreadHelpers(std::shared_ptr<doskernel::HostFs> fs) : fs_(std::move(fs)) {}

    std::vector<int> launch(size_t count) override {
        std::vector<int> ours;
        for (size_t i = 0; i < count; ++i) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
                ours.push_back(-1);
                continue;
            }
            // Detached: a call blocked in the test's HostFs must not hold the kernel's end;
            // the thread ends when the kernel closes its socket and any blocked call is let go.
            std::thread([fs = fs_, socket = sv[1]] {
                doskernel::helper::serve_requests(socket, *fs);
            }).detach();
            ours.push_back(sv[0]);
        }
        return ours;
    }

  private:
    std::shared_ptr<doskernel::HostFs> fs_;
};

inline std::shared_ptr<doskernel::HelperLauncher> thread_helpers(
    std::shared_ptr<doskernel::HostFs> fs) {
    return std::make_shared<ThreadHelpers>(std::move(fs));
}

}  // namespace voltab::test
