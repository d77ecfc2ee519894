#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/hostlink/host_request.h"
#include "platform/hostside/alongside.h"
#include "platform/hostside/host_fs.h"

// The helpers' side of the host calls: what a helper does with each request.
namespace voltab::hostside {

// The files one helper holds open: the kernel knows them by handle, the helper by descriptor,
// or by the text it read of it whole (a UTF-8 text file read in CP437).
class OpenFiles {
  public:
    struct File {
        int fd = -1;  // -1: the file is `text`, read from `at` on
        std::string text;
        uint64_t at = 0;
    };

    OpenFiles() = default;
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

    uint32_t add(int fd);
    uint32_t add_text(std::string text, uint64_t at);
    File* find(uint32_t handle);               // nothing when unknown
    void remove(uint32_t handle, HostFs& fs);  // its descriptor closed
    void close_all(HostFs& fs);

  private:
    std::map<uint32_t, File> files_;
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
