#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstddef>
#include <cstdint>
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
    // The directory's first entries read (one read of the listing): it answers now.
    virtual int probe_listing(const std::string& path) = 0;
    virtual int real_path(const std::string& path, std::string& out) = 0;
    virtual int access(const std::string& path, int mode) = 0;
    virtual int make_directory(const std::string& path) = 0;
    virtual int remove_directory(const std::string& path) = 0;
    virtual int open_read(const std::string& path, int& fd) = 0;
    // An existing file opened for writing, neither created nor truncated (a device, a FIFO).
    virtual int open_write(const std::string& path, int& fd) = 0;
    // An existing file opened for writing at its end, neither created nor truncated.
    virtual int open_append(const std::string& path, int& fd) = 0;
    // A new file at `path`, created exclusively (mode 0666 less the umask) and opened for
    // writing: EEXIST where the name is taken, by a symlink too.
    virtual int create_new(const std::string& path, int& fd) = 0;
    // A new file of a name made from `path_template` (its last six characters "XXXXXX"),
    // created exclusively with mode 0600, opened for writing; the name is filled in.
    virtual int make_temporary(std::string& path_template, int& fd) = 0;
    virtual int seek(int fd, uint64_t offset) = 0;
    virtual int read(int fd, char* buffer, size_t count, size_t& got) = 0;
    virtual int write(int fd, const char* data, size_t count, size_t& written) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
};

// The real host: plain system calls, no state.
std::shared_ptr<HostFs> real_host_fs();

// Every call handed to another HostFs (the real host unless named): the base of a HostFs that
// changes a few calls and leaves the rest as they are.
class ForwardingFs : public HostFs {
  public:
    explicit ForwardingFs(std::shared_ptr<HostFs> to = real_host_fs()) : to_(std::move(to)) {}

    int stat(const std::string& p, struct stat& out) override { return to_->stat(p, out); }
    int lstat(const std::string& p, struct stat& out) override { return to_->lstat(p, out); }
    int statvfs(const std::string& p, struct statvfs& out) override { return to_->statvfs(p, out); }
    int list_directory(const std::string& p, std::vector<std::string>& names) override {
        return to_->list_directory(p, names);
    }
    int probe_listing(const std::string& p) override { return to_->probe_listing(p); }
    int real_path(const std::string& p, std::string& out) override {
        return to_->real_path(p, out);
    }
    int access(const std::string& p, int mode) override { return to_->access(p, mode); }
    int make_directory(const std::string& p) override { return to_->make_directory(p); }
    int remove_directory(const std::string& p) override { return to_->remove_directory(p); }
    int open_read(const std::string& p, int& fd) override { return to_->open_read(p, fd); }
    int open_write(const std::string& p, int& fd) override { return to_->open_write(p, fd); }
    int open_append(const std::string& p, int& fd) override { return to_->open_append(p, fd); }
    int create_new(const std::string& p, int& fd) override { return to_->create_new(p, fd); }
    int make_temporary(std::string& path_template, int& fd) override {
        return to_->make_temporary(path_template, fd);
    }
    int seek(int fd, uint64_t offset) override { return to_->seek(fd, offset); }
    int read(int fd, char* buffer, size_t count, size_t& got) override {
        return to_->read(fd, buffer, count, got);
    }
    int write(int fd, const char* data, size_t count, size_t& written) override {
        return to_->write(fd, data, count, written);
    }
    int sync(int fd) override { return to_->sync(fd); }
    int close(int fd) override { return to_->close(fd); }
    int rename(const std::string& from, const std::string& to) override {
        return to_->rename(from, to);
    }
    int unlink(const std::string& p) override { return to_->unlink(p); }

  private:
    std::shared_ptr<HostFs> to_;
};

}  // namespace voltab::hostside
