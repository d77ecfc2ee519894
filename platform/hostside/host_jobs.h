#pragma once

#include <cstdint>
#include <map>

#include "platform/hostlink/host_request.h"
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

// Carries out one request with `fs`, as a helper does. Never throws: every failure is in the
// reply.
hostlink::HostReply perform(HostFs& fs, OpenFiles& files, const hostlink::HostRequest& request);

}  // namespace voltab::hostside
