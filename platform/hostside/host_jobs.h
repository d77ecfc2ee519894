#pragma once

#include <cstdint>
#include <map>

#include "platform/hostlink/host_request.h"
#include "platform/hostside/alongside.h"
#include "platform/hostside/host_fs.h"

// The helpers' side of the host calls: what a helper does with each request.
namespace voltab::hostside {

// The files one helper holds open: the kernel knows them by handle, the helper by descriptor.
class OpenFiles {
  public:
    OpenFiles() = default;
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

    uint32_t add(int fd);
    int find(uint32_t handle) const;  // -1 when unknown
    void remove(uint32_t handle);
    void close_all(HostFs& fs);

  private:
    std::map<uint32_t, int> fds_;
    uint32_t next_ = 1;
};

// What one helper works with from request to request: its host calls, the files it holds
// open, and the threads beside it that make a drive state's calls together.
struct HelperDesk {
    explicit HelperDesk(HostFs& host) : fs(host) {}
    HostFs& fs;
    OpenFiles files;
    Alongside space;
    Alongside listing;
};

// Carries out one request, as a helper does. Never throws: every failure is in the reply.
hostlink::HostReply perform(HelperDesk& desk, const hostlink::HostRequest& request);

}  // namespace voltab::hostside
