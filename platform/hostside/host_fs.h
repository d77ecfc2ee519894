#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace voltab::hostside {

// The host calls behind the drives. Every call returns 0 or an errno value. Calls may block
// (a hung share): only the helpers in their own process make them.
class HostFs {
  public:
    virtual ~HostFs() = default;
    virtual int stat(const std::string& path, struct stat& out) = 0;
    virtual int lstat(const std::string& path, struct stat& out) = 0;
    virtual int statvfs(const std::string& path, struct statvfs& out) = 0;
    virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
    virtual int real_path(const std::string& path, std::string& out) = 0;
    virtual int access(const std::string& path, int mode) = 0;
    virtual int make_directory(const std::string& path) = 0;
    virtual int remove_directory(const std::string& path) = 0;
    virtual int open_read(const std::string& path, int& fd) = 0;
    virtual int read(int fd, char* buffer, size_t count, size_t& got) = 0;
    virtual int close(int fd) = 0;
};

// The real host: plain system calls, no state.
std::shared_ptr<HostFs> real_host_fs();

}  // namespace voltab::hostside
