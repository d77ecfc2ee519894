#include "platform/terminal/frame_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace voltab::terminal {

namespace {

// Room for any frame: a full screen that changes colours and attributes at every cell takes
// tens of KiB, close to the 64 KiB a pipe holds by default. ncurses would wait on a full pipe
// for ever (we empty it only after it returns), so a pipe that cannot be made large enough
// is not used.
constexpr int frame_pipe_size = 1 << 20;
constexpr int least_frame_pipe_size = 256 << 10;

}  // namespace

FILE* FramePipe::open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return nullptr;
    }
    fcntl(fds[1], F_SETPIPE_SZ, frame_pipe_size);
    if (fcntl(fds[1], F_GETPIPE_SZ) < least_frame_pipe_size ||
        fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    FILE* out = fdopen(fds[1], "w");
    if (!out) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    read_fd_ = fds[0];
    return out;
}

void FramePipe::close() {
    if (read_fd_ >= 0) {
        ::close(read_fd_);
        read_fd_ = -1;
    }
}

std::string& FramePipe::take(FILE* written) {
    bytes_.clear();
    if (read_fd_ < 0) {
        return bytes_;
    }
    if (written) {
        fflush(written);
    }
    char chunk[16384];
    for (;;) {
        ssize_t n = read(read_fd_, chunk, sizeof chunk);
        if (n > 0) {
            bytes_.append(chunk, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // empty
        }
    }
    return bytes_;
}

}  // namespace voltab::terminal
