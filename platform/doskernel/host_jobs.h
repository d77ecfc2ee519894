#pragma once

#include <cstdint>
#include <map>

#include "platform/doskernel/host_fs.h"
#include "platform/doskernel/host_request.h"

// The helpers' side of the host calls: what a helper does with each request.
namespace voltab::doskernel::helper {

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

// Carries out one request with `fs`, as a helper does. Never throws: every failure is in the
// reply.
HostReply perform(HostFs& fs, OpenFiles& files, const HostRequest& request);

}  // namespace voltab::doskernel::helper
