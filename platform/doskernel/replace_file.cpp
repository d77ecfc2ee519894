/*
 * Fills a sibling file named after the process id, flushes it and renames it over the target; the
 * first error is kept, prevents the rename and is returned.
 */
#include "platform/doskernel/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace voltab::doskernel {

int replace_file(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    size_t written = 0;
    // One write may take just part of the bytes, so the offset moves on by what it took; EINTR
    // tries again from the same place.
    while (written < text.size() && error == 0) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += size_t(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        }
    }
    // The flush comes before the rename, so a failure to store the data leaves the old file in
    // place.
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

}  // namespace voltab::doskernel
