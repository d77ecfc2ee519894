#include "platform/hostside/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace voltab::hostside {

namespace {

// The temporary file's name in the target's directory; mkostemp fills in the X's.
constexpr const char* temporary_name = ".voltab-XXXXXX";

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of `text`; 0 or the errno value.
int write_all(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        written += size_t(n);
    }
    return 0;
}

}  // namespace

int replace_file(const std::string& path, const std::string& text) {
    if (path.empty()) {
        return ENOENT;
    }
    if (path.back() == '/') {
        return EISDIR;
    }
    std::string directory = directory_of(path);
    std::string temporary = directory + (directory == "/" ? "" : "/") + temporary_name;
    // O_CREAT | O_EXCL with a random name, mode 0600: a name that exists already, a symlink
    // included, is never opened; another is tried.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = write_all(fd, text);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

}  // namespace voltab::hostside
