#pragma once

// The program on the master side of a pseudo-terminal of 80 x 25, for the benchmarks that run
// the real program as a process: keys in, everything it writes kept, bounded waits for text.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/pty_screen.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// The program on the master side of a pseudo-terminal, with everything it wrote so far.
class Child {
  public:
    // `mount_namespace`: a descriptor of the mount namespace to run the program in (-1: ours).
    Child(const std::string& binary, const std::vector<std::string>& settings,
          int mount_namespace = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.rfind("VOLTAB_", 0) != 0 && entry.rfind("TERM=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("TERM=xterm-256color");
        env.insert(env.end(), settings.begin(), settings.end());
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string path = binary;
        char* argv[] = {path.data(), nullptr};

        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        started_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (mount_namespace >= 0 && setns(mount_namespace, CLONE_NEWNS) != 0) {
                _exit(126);
            }
            execve(path.c_str(), argv, envp.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            drain_for(0.05);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool ok() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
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
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= deadline) {
                return std::nullopt;
            }
            read_some(1);
        }
    }

    // The process's own user + system CPU time (all its threads), in seconds.
    std::optional<double> cpu_seconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close_paren = text.rfind(')');
        if (close_paren == std::string::npos) {
            return std::nullopt;
        }
        std::istringstream fields(text.substr(close_paren + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // Fields from the third on: state is field 3, utime 14 and stime 15.
        for (int n = 3; n <= 15 && fields >> field; ++n) {
            if (n == 14) {
                utime = std::stoull(field);
            } else if (n == 15) {
                stime = std::stoull(field);
            }
        }
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }

    // VmHWM, the peak resident set, in KiB.
    std::optional<long> peak_resident_kib() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return std::nullopt;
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

    pid_t pid_ = -1;
    bool reaped_ = false;
    int master_ = -1;
    bool alive_ = true;
    Clock::time_point started_;
    std::string output_;
    PtyScreen screen_;
};

}  // namespace bench
