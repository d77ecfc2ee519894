/*
 * Reads the state and thread count of processes from /proc and wraps the pidfd system calls.
 * process_state() and own_thread_count() both get their text from read_stat() and count from the
 * last ')'. Nothing is kept between calls, so an answer may be out of date as soon as it is given.
 */
#include "platform/hostlink/process_state.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>

namespace voltab::hostlink {

namespace {

// Enough of /proc/PID/stat for the state and the thread count (field 20).
constexpr size_t stat_bytes = 512;

// /proc/PID/stat as text; empty when it cannot be read (the process is gone).
std::string read_stat(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::array<char, stat_bytes> buffer{};
    ssize_t n = 0;
    do {
        n = ::read(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

}  // namespace

std::optional<ProcessState> state_of_stat(std::string_view stat) {
    size_t close = stat.rfind(')');
    // In "12 (a) b) S 1" the last ')' is the one after b, and the state stands two characters on;
    // text that ends before that has no state.
    if (close == std::string_view::npos || close + 2 >= stat.size() || stat[close + 1] != ' ') {
        return std::nullopt;
    }
    switch (stat[close + 2]) {
        case 'R':
        case 'S':
        case 'D':
        case 't':  // held by a debugger (strace, gdb): still ours to ask
        case 'I':
        case 'W':
        case 'P':
            return ProcessState::running;
        case 'T':
            return ProcessState::stopped;
        case 'Z':
        case 'X':
        case 'x':
            return ProcessState::ending;
        default:
            return std::nullopt;
    }
}

ProcessState process_state(pid_t pid) {
    std::string stat = read_stat("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) {
        return ProcessState::gone;
    }
    // Text that gives no known state counts as running, so a doubt does not make a live process
    // look dead.
    return state_of_stat(stat).value_or(ProcessState::running);
}

// The caller owns the descriptor and closes it.
int open_pidfd(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool signal_pidfd(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

int own_thread_count() {
    std::string stat = read_stat("/proc/self/stat");
    size_t at = stat.rfind(')');
    if (at == std::string::npos) {
        return 0;
    }
    // Fields after the name: state is 3, num_threads 20.
    constexpr int threads_field = 20;
    // The blank right after ')' raises this to 3, the state's field, and the 18th blank to 20,
    // where the number begins.
    int field = 2;
    for (size_t i = at + 1; i < stat.size(); ++i) {
        if (stat[i] == ' ' && ++field == threads_field) {
            int count = 0;
            std::from_chars(stat.data() + i + 1, stat.data() + stat.size(), count);
            return count;
        }
    }
    return 0;
}

}  // namespace voltab::hostlink
