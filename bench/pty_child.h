#pragma once

// The program on the master side of a pseudo-terminal of 80 x 25, for the benchmarks that run
// the real program as a process: keys in, everything it writes kept, bounded waits for text.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/environment.h"
#include "bench/pty_screen.h"
#include "tests/harness/proc_state.h"
#include "tests/harness/process.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// The program on the master side of a pseudo-terminal, with everything it wrote so far.
class Child {
  public:
    // `mount_namespace`: a descriptor of the mount namespace to run the program in (-1: ours);
    // `args`: its arguments.
    Child(const std::string& binary, const std::vector<std::string>& settings,
          int mount_namespace = -1, const std::vector<std::string>& args = {}) {
        std::vector<std::string> env = voltab::bench::environment_without_settings();
        std::erase_if(env, [](const std::string& entry) { return entry.rfind("TERM=", 0) == 0; });
        env.push_back("TERM=xterm-256color");
        env.insert(env.end(), settings.begin(), settings.end());
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), args.begin(), args.end());
        process_ = voltab::harness::Process(
            voltab::harness::Spawn{.argv = argv,
                                   .env = env,
                                   .terminal = voltab::harness::TerminalSize{25, 80},
                                   .mount_namespace = mount_namespace,
                                   .grace = std::chrono::milliseconds(0)});
        master_ = process_.terminal();
    }
    // Killed if it still runs, what it writes meanwhile read, and waited for.
    ~Child() {
        if (process_.running()) {
            process_.signal_process(SIGKILL);
            drain_for(0.05);
        }
        process_.end(std::chrono::milliseconds(0));
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool ok() const { return process_.started() && master_ >= 0; }
    pid_t pid() const { return process_.pid(); }
    Clock::time_point started() const { return process_.start_time(); }
    const std::string& output() const { return output_; }
    // The screen as what it wrote so far leaves it.
    const PtyScreen& screen() const { return screen_; }

    void send(const std::string& keys) {
        if (write(master_, keys.data(), keys.size()) < 0) {
            std::perror("write to pty");
        }
    }

    // Reads until every text has appeared in the output; false on time-out or the end.
    bool wait_for(const std::vector<std::string>& texts, double timeout_s) {
        auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            bool all = std::all_of(texts.begin(), texts.end(), [&](const std::string& t) {
                return output_.find(t) != std::string::npos;
            });
            if (all) {
                return true;
            }
            auto left = std::chrono::duration<double, std::milli>(deadline - Clock::now());
            if (left.count() <= 0 || !read_some(int(left.count()) + 1)) {
                return false;
            }
        }
    }

    // The same for what is written after the first `offset` bytes.
    bool wait_for_after(size_t offset, const std::vector<std::string>& texts, double timeout_s) {
        auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            bool all = std::all_of(texts.begin(), texts.end(), [&](const std::string& t) {
                return output_.find(t, offset) != std::string::npos;
            });
            if (all) {
                return true;
            }
            auto left = std::chrono::duration<double, std::milli>(deadline - Clock::now());
            if (left.count() <= 0 || !read_some(int(left.count()) + 1)) {
                return false;
            }
        }
    }

    // Reads until row `row` of the screen shows `text`; false on time-out or the end.
    bool wait_for_row(int row, const std::string& text, double timeout_s) {
        auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            if (screen_.row(row).find(text) != std::string::npos) {
                return true;
            }
            auto left = std::chrono::duration<double, std::milli>(deadline - Clock::now());
            if (left.count() <= 0 || !read_some(int(left.count()) + 1)) {
                return false;
            }
        }
    }

    // The milliseconds from its start to the last byte of its first frame: what it wrote
    // before it first went quiet for `quiet_s` (for a program whose screen carries no text we
    // know of); nothing when it wrote nothing within `timeout_s`, or was still writing then.
    std::optional<double> first_frame_ms(double quiet_s, double timeout_s) {
        auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
        std::optional<Clock::time_point> last;
        for (;;) {
            const size_t before = output_.size();
            auto left = std::chrono::duration<double, std::milli>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            const double wait_ms = last ? quiet_s * 1000.0 : left.count();
            if (!read_some(int(wait_ms) + 1) || output_.size() == before) {
                if (last && output_.size() == before) {
                    return std::chrono::duration<double, std::milli>(*last - started()).count();
                }
                if (!alive_) {
                    return std::nullopt;
                }
                continue;
            }
            last = Clock::now();
        }
    }

    // Reads whatever arrives for a while; returns the number of bytes.
    size_t drain_for(double seconds) {
        size_t before = output_.size();
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            auto left = std::chrono::duration<double, std::milli>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            if (!read_some(int(left.count()) + 1) && !alive_) {
                break;
            }
        }
        return output_.size() - before;
    }

    // Waits up to `timeout_s` for the program to end, reading what it writes meanwhile; its
    // exit status, or nothing when it is still running.
    std::optional<int> wait_exit(double timeout_s) {
        auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
        for (;;) {
            if (auto ended = process_.wait(std::chrono::milliseconds(0))) {
                return ended->status();
            }
            if (Clock::now() >= deadline) {
                return std::nullopt;
            }
            read_some(1);
        }
    }

    // The process's own user + system CPU time (all its threads), in seconds.
    std::optional<double> cpu_seconds() const { return voltab::harness::cpu_seconds(pid()); }

    // VmHWM, the peak resident set, in KiB.
    std::optional<long> peak_resident_kib() const {
        return voltab::harness::peak_resident_kib(pid());
    }

  private:
    bool read_some(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        int ready = ::poll(&p, 1, timeout_ms);
        if (ready <= 0) {
            return ready == 0;
        }
        char buffer[16384];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            alive_ = false;
            return false;
        }
        output_.append(buffer, size_t(n));
        screen_.feed(std::string_view(buffer, size_t(n)));
        return true;
    }

    voltab::harness::Process process_;
    int master_ = -1;  // the process's terminal, ours: closed with it
    bool alive_ = true;
    std::string output_;
    PtyScreen screen_;
};

}  // namespace bench
