#pragma once

// The built program in a pane of its own private tmux server: keys in through send-keys, the
// screen out through capture-pane, and bounded waits for what the screen should show. The
// pane's shell stays after the program ends and prints its exit status and whether the
// terminal modes came back, so the last screen can be read as a user would see it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/pane_screen.h"

namespace voltab::e2e {

inline constexpr std::chrono::milliseconds poll_interval{20};
inline constexpr std::chrono::milliseconds screen_timeout{15000};

struct PaneOptions {
    int cols = 80;
    int rows = 25;
    std::filesystem::path cwd = "/";
    // Added to (or replacing) the program's defaults: PATH, HOME, LANG, TERM, VOLTAB_SOUND=off
    // and VOLTAB_PACE=instant. Nothing else reaches the program.
    std::map<std::string, std::string> env;
    std::string program = program_path();
    // Lines of tmux's own configuration for the session's server ("set -g ..."); none: tmux
    // as it comes.
    std::vector<std::string> tmux_config;
};

// The environment the pane's program gets, as NAME=value: the defaults, then `options.env`. The
// same program run beside the pane (its --list, say) gets it too.
inline std::vector<std::string> program_environment(const PaneOptions& options) {
    std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", options.cwd.string()},
        {"LANG", "C.UTF-8"},
        {"TERM", "tmux-256color"},
        {"VOLTAB_SOUND", "off"},
        {"VOLTAB_PACE", "instant"},
    };
    for (const auto& [name, value] : options.env) {
        env[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// What the pane's shell printed after the program ended.
struct Ending {
    int status = -1;
    bool tty_sane = false;  // canonical input, echo and signal keys all on again
    int row = 0;            // the row of the shell's line
};

class TmuxSession {
  public:
    static constexpr const char* session = "e2e";

    explicit TmuxSession(const PaneOptions& options)
        : cols_(options.cols), rows_(options.rows), last_(options.cols, options.rows) {
        socket_ = (socket_dir_.path() / "tmux").string();
        if (!options.tmux_config.empty()) {
            config_ = (socket_dir_.path() / "tmux.conf").string();
            std::ofstream config(config_);
            for (const std::string& line : options.tmux_config) {
                config << line << "\n";
            }
        }
        client_env_ = inherited_environment({"TMUX", "TMUX_PANE"});
        started_ = tmux({"new-session", "-d", "-s", session, "-x", std::to_string(cols_), "-y",
                         std::to_string(rows_), "-c", options.cwd.string(), "/bin/sh", "-c",
                         pane_script(options)});
        if (started_) {
            server_ = number(display("#{pid}"));
        }
    }

    // The server goes, and with it the pane's processes; they are waited for, so that no
    // ending of the program writes into directories that the test removes next. Each step is
    // tried whatever the one before did: a server left behind keeps the program running in
    // its pane for ever.
    ~TmuxSession() {
        // Nothing may escape a destructor: a failure here would end the whole test binary.
        std::vector<pid_t> pids;
        try {
            if (auto shell = pane_pid()) {
                pids.push_back(*shell);
                if (auto program = child_named(*shell, "voltab")) {
                    pids.push_back(*program);
                }
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tmux session: the pane's processes not found: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "tmux session: the pane's processes not found\n");
        }
        bool killed = false;
        try {
            killed = tmux({"kill-server"});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tmux session: kill-server failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "tmux session: kill-server failed\n");
        }
        // Still our server (not a process that took its number since): it is told to end.
        auto server = server_ ? proc_stat(*server_) : std::nullopt;
        if (!killed && server && server->comm.starts_with("tmux")) {
            std::fprintf(stderr, "tmux session: kill-server failed (%s); the server is killed\n",
                         last_error_.c_str());
            kill(*server_, SIGTERM);
            pids.push_back(*server_);
        }
        auto deadline = std::chrono::steady_clock::now() + screen_timeout;
        for (pid_t pid : pids) {
            while (harness::process_alive(pid) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(poll_interval);
            }
            if (harness::process_alive(pid)) {
                std::fprintf(stderr, "tmux session: process %d of the pane outlived its server\n",
                             int(pid));
            }
        }
    }

    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    // Named keys as tmux knows them: "Escape", "Enter", "Space", "F1", "Down", "M-F1" ...
    void keys(std::initializer_list<std::string_view> names) {
        std::vector<std::string> args{"send-keys", "-t", session};
        for (auto n : names) {
            args.emplace_back(n);
        }
        tmux(args);
    }

    // Characters typed as they are. tmux reads a trailing ";" of an argument as the end of
    // its command, so such text goes as bytes.
    void text(std::string_view literal) {
        if (!literal.empty() && literal.back() == ';') {
            std::vector<std::string> args{"send-keys", "-t", session, "-H"};
            for (unsigned char c : literal) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", c);
                args.emplace_back(hex);
            }
            tmux(args);
        } else {
            tmux({"send-keys", "-t", session, "-l", std::string(literal)});
        }
    }

    void resize(int cols, int rows) {
        cols_ = cols;
        rows_ = rows;
        tmux({"resize-window", "-t", session, "-x", std::to_string(cols), "-y",
              std::to_string(rows)});
    }

    // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
    std::string display(std::string_view format) {
        std::string out;
        tmux({"display-message", "-p", "-t", session, std::string(format)}, &out);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    // The pane as it is now; nullopt when tmux could not be asked.
    std::optional<PaneScreen> capture() {
        std::string out;
        if (!tmux({"capture-pane", "-p", "-e", "-N", "-t", session}, &out)) {
            return std::nullopt;
        }
        last_ = PaneScreen::parse(out, cols_, rows_);
        return last_;
    }

    // The screen of the latest capture.
    const PaneScreen& last_screen() const { return last_; }

    // Captures every 20 ms until `ready` holds for the screen, for at most `timeout`. The
    // screen must also have settled (two captures in a row alike), so that a test never reads
    // a frame that the terminal is still writing.
    testing::AssertionResult wait_for(std::string_view what,
                                      const std::function<bool(const PaneScreen&)>& ready,
                                      std::chrono::milliseconds timeout = screen_timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::optional<PaneScreen> previous;
        for (;;) {
            auto screen = capture();
            if (!screen) {
                return testing::AssertionFailure()
                       << "waiting for " << what << ": tmux gave no screen: " << last_error_;
            }
            if (ready(*screen) && previous == screen) {
                return testing::AssertionSuccess();
            }
            previous = screen;
            if (std::chrono::steady_clock::now() >= deadline) {
                return testing::AssertionFailure()
                       << "gave up after " << timeout.count() << " ms waiting for " << what
                       << "; the screen:\n"
                       << screen->dump();
            }
            std::this_thread::sleep_for(poll_interval);
        }
    }

    testing::AssertionResult wait_for_text(int row, int col, std::string_view expected) {
        return wait_for("\"" + std::string(expected) + "\" at row " + std::to_string(row) +
                            " column " + std::to_string(col),
                        [&](const PaneScreen& s) { return s.shows(row, col, expected); });
    }

    // Waits for the shell's line after the program's end and reads it.
    std::optional<Ending> wait_for_ending(std::chrono::milliseconds timeout = screen_timeout) {
        static const std::regex shell_line(R"(^\[exit (\d+)\] \[tty (\w+)\]$)");
        Ending ending;
        auto found = wait_for(
            "the program to end",
            [&](const PaneScreen& s) {
                for (int r = 1; r <= s.rows(); ++r) {
                    std::smatch m;
                    std::string line = s.line(r);
                    if (std::regex_match(line, m, shell_line)) {
                        ending = Ending{std::stoi(m[1]), m[2] == "sane", r};
                        return true;
                    }
                }
                return false;
            },
            timeout);
        if (!found) {
            ADD_FAILURE() << found.message();
            return std::nullopt;
        }
        return ending;
    }

    // The program's process: the child of the pane's shell.
    std::optional<pid_t> program_pid() {
        auto shell = pane_pid();
        auto deadline = std::chrono::steady_clock::now() + screen_timeout;
        while (shell && std::chrono::steady_clock::now() < deadline) {
            if (auto pid = child_named(*shell, "voltab")) {
                return pid;
            }
            std::this_thread::sleep_for(poll_interval);
        }
        return std::nullopt;
    }

  private:
    std::optional<pid_t> pane_pid() { return number(display("#{pane_pid}")); }

    static std::optional<pid_t> number(const std::string& text) {
        if (text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        return pid_t(std::stol(text));
    }

    static std::optional<pid_t> child_named(pid_t parent, std::string_view comm) {
        for (const ProcStat& p : all_processes()) {
            if (p.ppid == parent && p.comm == comm) {
                return p.pid;
            }
        }
        return std::nullopt;
    }

    static std::string pane_script(const PaneOptions& options) {
        std::string script = "env -i";
        for (const std::string& entry : program_environment(options)) {
            script += " " + shell_quote(entry);
        }
        script += " " + shell_quote(options.program) + "\n";
        script +=
            "status=$?\n"
            "if stty -a | tr -s ' ;\\n' '\\n\\n\\n' | grep -qx -e -icanon -e -echo -e -isig\n"
            "then tty=raw; else tty=sane; fi\n"
            "echo \"[exit $status] [tty $tty]\"\n"
            "exec sleep 600\n";
        return script;
    }

    bool tmux(std::vector<std::string> args, std::string* out = nullptr) {
        std::vector<std::string> argv{"tmux", "-u", "-S", socket_, "-f", config_};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult r = run_process(argv, client_env_);
        if (out) {
            *out = r.out;
        }
        if (r.status != 0) {
            last_error_ = args.front() + ": status " + std::to_string(r.status) + ": " + r.err;
            return false;
        }
        return true;
    }

    ScratchDir socket_dir_;  // first in, last out: the server's socket lives here
    int cols_;
    int rows_;
    std::string socket_;
    std::string config_ = "/dev/null";
    std::vector<std::string> client_env_;
    bool started_ = false;
    std::optional<pid_t> server_;  // the tmux server's process
    std::string last_error_;
    PaneScreen last_;
};

}  // namespace voltab::e2e
