#include "platform/terminal/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace voltab::terminal {

void write_all(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) {
                return;
            }
        } else {
            return;  // the terminal is gone
        }
    }
}

}  // namespace voltab::terminal
