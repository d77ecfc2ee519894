// At an ending the host directory of DOS's current drive and directory goes to the file
// named by VOLTAB_CWD_FILE, so a shell function can leave the user there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

namespace {

// Writes `text` to `path` whole or not at all: a temporary file beside it, then rename.
bool replace_file(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            break;
        }
        written += size_t(n);
    }
    bool ok = written == text.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

void DosKernel::write_cwd_file() {
    if (options_.cwd_file.empty()) {
        return;
    }
    std::string directory = current_host_path();
    // The file's own directory may hang as well: the write has a deadline too.
    host_worker_.run([path = options_.cwd_file, directory] { replace_file(path, directory); });
}

}  // namespace voltab::doskernel
