#include "platform/terminal/input_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace voltab::terminal {

namespace {

constexpr size_t read_chunk = 256;
constexpr char pause_reading = 'p';
constexpr char resume_reading = 'r';
constexpr char quit = 'q';

pc::Duration steady_now() {
    return std::chrono::duration_cast<pc::Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

bool InputReader::start(int input_fd, std::optional<char> suspend_key, std::string& error) {
    if (thread_.joinable()) {
        return true;
    }
    int control[2];
    int wake[2];
    if (::pipe2(control, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        ::close(control[0]);
        ::close(control[1]);
        return false;
    }
    input_fd_ = input_fd;
    suspend_key_ = suspend_key;
    control_read_ = control[0];
    control_write_ = control[1];
    wake_read_ = wake[0];
    wake_write_ = wake[1];
    ended_ = false;
    paused_ = false;
    arrived_.clear();
    // Signals go to the program's own thread: the reader's waits are never cut short.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { serve(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return true;
}

void InputReader::command(char c) {
    while (::write(control_write_, &c, 1) < 0 && errno == EINTR) {
    }
}

void InputReader::stop() {
    if (!thread_.joinable()) {
        return;
    }
    command(quit);
    thread_.join();
    close_fd(control_read_);
    close_fd(control_write_);
    close_fd(wake_read_);
    close_fd(wake_write_);
}

void InputReader::pause() {
    if (!thread_.joinable()) {
        return;
    }
    command(pause_reading);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return paused_; });
}

void InputReader::resume() {
    if (thread_.joinable()) {
        command(resume_reading);
    }
}

bool InputReader::take(std::vector<Arrival>& out) {
    std::lock_guard lock(mutex_);
    char drain[64];
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
    for (Arrival& a : arrived_) {
        out.push_back(std::move(a));
    }
    arrived_.clear();
    return ended_;
}

void InputReader::serve() {
    char buffer[read_chunk];
    bool reading = true;
    for (;;) {
        pollfd fds[2] = {{control_read_, POLLIN, 0}, {reading ? input_fd_ : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            char c = 0;
            if (::read(control_read_, &c, 1) != 1 || c == quit) {
                return;
            }
            std::lock_guard lock(mutex_);
            paused_ = c == pause_reading;
            reading = !paused_ && !ended_;
            changed_.notify_all();
            continue;
        }
        if (fds[1].revents == 0) {
            continue;
        }
        ssize_t n = ::read(input_fd_, buffer, sizeof buffer);
        const pc::Duration at = steady_now();
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        std::string bytes(buffer, size_t(std::max<ssize_t>(n, 0)));
        const bool suspend = suspend_key_ && std::erase(bytes, *suspend_key_) > 0;
        {
            std::lock_guard lock(mutex_);
            bool wake = arrived_.empty() && !ended_;
            if (!bytes.empty()) {
                arrived_.push_back(Arrival{std::move(bytes), at});
            } else if (n <= 0) {
                ended_ = true;  // end of file or a dead terminal: nothing more comes
                reading = false;
            } else {
                wake = false;  // nothing but the suspend key
            }
            if (wake) {
                char byte = 1;
                [[maybe_unused]] ssize_t w = ::write(wake_write_, &byte, 1);
            }
        }
        if (suspend) {
            ::kill(::getpid(), SIGTSTP);  // to the program's own thread: this one blocks it
        }
    }
}

}  // namespace voltab::terminal
