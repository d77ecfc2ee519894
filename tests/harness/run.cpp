// A command run to its end, what it printed collected, within a limit.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "tests/harness/process.h"

namespace voltab::harness {

using detail::ceil_ms;

// Runs a command under a single deadline and gathers its output. run() starts the Process, polls
// its pipes until both reach their end, then waits for the exit with the time that remains;
// running out in either phase leads to the same kill and message. trimmed() is independent of that
// and strips only newlines and spaces from the end of a text.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

ProcessResult run(Spawn how, std::chrono::milliseconds limit) {
    how.own_group = true;
    // With no grace, end() goes straight to SIGKILL, also when the destructor calls it.
    how.grace = std::chrono::milliseconds(0);
    Process p(how);
    ProcessResult result;
    if (!p.started()) {
        result.err = p.error();
        return result;
    }
    const auto deadline = Clock::now() + limit;
    // Both pipes are drained together so that neither side can fill and block the child.
    std::array<pollfd, 2> fds{pollfd{p.out_pipe(), POLLIN, 0}, pollfd{p.err_pipe(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    // A stream that is not a pipe has -1 here; poll passes over negative descriptors, so it must
    // not be counted or the loop would wait for it.
    int open_pipes = (fds[0].fd >= 0 ? 1 : 0) + (fds[1].fd >= 0 ? 1 : 0);
    bool timed_out = false;
    while (open_pipes > 0) {
        // Past the deadline ceil_ms gives 0, so poll returns at once and the loop ends as timed
        // out.
        const int ready = ::poll(fds.data(), fds.size(), ceil_ms(deadline - Clock::now()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            timed_out = true;
            break;
        }
        if (ready < 0) {
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // Only takes the pipe out of the poll; the descriptor still belongs to `p`, which
                // closes it below.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    p.close_out_pipe();
    p.close_err_pipe();
    std::optional<Exit> ended;
    if (!timed_out) {
        // A child may close its outputs and run on, so its exit is held to the same deadline; the
        // clamp keeps the wait from being negative.
        ended = p.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero())));
    }
    if (!ended) {
        p.end(std::chrono::milliseconds(0));
        result.ms =
            std::chrono::duration<double, std::milli>(Clock::now() - p.start_time()).count();
        result.err += (result.err.empty() || result.err.back() == '\n' ? "" : "\n") +
                      std::string("harness: ") + how.argv[0] + " did not end within " +
                      std::to_string(limit.count()) + " ms and was killed\n";
        return result;
    }
    result.status = ended->status();
    result.ms = ended->ms;
    return result;
}

}  // namespace voltab::harness
