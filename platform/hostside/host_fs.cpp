/*
 * Implements HostFs with direct system calls, turning each call's own way of failing into a return
 * of 0 or an errno value, with results going out through reference parameters. Only read and write
 * repeat after a signal; elsewhere an EINTR goes back to the caller. Nothing is kept between
 * calls, so a descriptor from one of the open calls is the caller's to pass back to close().
 */
#include "platform/hostside/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace voltab::hostside {

namespace {

// For calls that return 0 on success only; errno must be read before another call can change it.
int result_of(int rc) {
    return rc == 0 ? 0 : errno;
}

// The leading :: is needed on the system calls, since members of the same names would be found
// first.
class RealHostFs final : public HostFs {
  public:
    int stat(const std::string& path, struct stat& out) override {
        return result_of(::stat(path.c_str(), &out));
    }
    int lstat(const std::string& path, struct stat& out) override {
        return result_of(::lstat(path.c_str(), &out));
    }
    int statvfs(const std::string& path, struct statvfs& out) override {
        return result_of(::statvfs(path.c_str(), &out));
    }
    int list_directory(const std::string& path, std::vector<std::string>& names) override {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            return errno;
        }
        names.clear();
        // readdir returns null both at the end and on failure, told apart only by errno, so it is
        // zeroed before each read.
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(std::move(name));
            }
            errno = 0;
        }
        // Taken before closedir can change it. After a failed read the names got so far stay in
        // `names`.
        int error = errno;
        ::closedir(dir);
        return error;
    }
    int probe_listing(const std::string& path) override {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            return errno;
        }
        errno = 0;
        ::readdir(dir);
        int error = errno;
        ::closedir(dir);
        return error;
    }
    int real_path(const std::string& path, std::string& out) override {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            return errno;
        }
        out = resolved;
        std::free(resolved);
        return 0;
    }
    int access(const std::string& path, int mode) override {
        return result_of(::access(path.c_str(), mode));
    }
    int make_directory(const std::string& path) override {
        return result_of(::mkdir(path.c_str(), 0777));
    }
    int remove_directory(const std::string& path) override {
        return result_of(::rmdir(path.c_str()));
    }
    int open_read(const std::string& path, int& fd) override {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }
    int open_write(const std::string& path, int& fd) override {
        // O_NOCTTY because opening a terminal device must not make it the process's controlling
        // terminal.
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }
    int open_append(const std::string& path, int& fd) override {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }
    int create_new(const std::string& path, int& fd) override {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        return fd < 0 ? errno : 0;
    }
    int make_temporary(std::string& path_template, int& fd) override {
        fd = ::mkostemp(path_template.data(), O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }
    int seek(int fd, uint64_t offset) override {
        // lseek returns the new offset, not 0 (4096 for a seek to 4096), so only a negative value
        // is a failure.
        return ::lseek(fd, off_t(offset), SEEK_SET) < 0 ? errno : 0;
    }
    int read(int fd, char* buffer, size_t count, size_t& got) override {
        for (;;) {
            ssize_t n = ::read(fd, buffer, count);
            if (n >= 0) {
                got = size_t(n);
                return 0;
            }
            if (errno != EINTR) {
                return errno;
            }
        }
    }
    int write(int fd, const char* data, size_t count, size_t& written) override {
        for (;;) {
            ssize_t n = ::write(fd, data, count);
            if (n >= 0) {
                // A short write is a success: with 10 of 100 bytes taken, `written` is 10 and the
                // rest is the caller's to send.
                written = size_t(n);
                return 0;
            }
            if (errno != EINTR) {
                return errno;
            }
        }
    }
    int sync(int fd) override { return result_of(::fsync(fd)); }
    // Not repeated on EINTR: Linux has let the descriptor go by then, and its number may already
    // be another file's.
    int close(int fd) override { return result_of(::close(fd)); }
    int rename(const std::string& from, const std::string& to) override {
        return result_of(::rename(from.c_str(), to.c_str()));
    }
    int unlink(const std::string& path) override { return result_of(::unlink(path.c_str())); }
};

}  // namespace

std::shared_ptr<HostFs> real_host_fs() {
    return std::make_shared<RealHostFs>();
}

}  // namespace voltab::hostside
