#pragma once

// Host processes for the end-to-end tests: running a program with a given environment and
// reading what it prints, quoting for sh, and scratch directories removed afterwards.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace voltab::e2e {

struct ProcessResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

// The variables of this process, without those named in `drop`.
inline std::vector<std::string> inherited_environment(const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool dropped = false;
        for (const auto& name : drop) {
            if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                entry[name.size()] == '=') {
                dropped = true;
            }
        }
        if (!dropped) {
            env.emplace_back(entry);
        }
    }
    return env;
}

// Where a process's standard input and output go other than to /dev/null and a pipe: a
// descriptor of the test's (a terminal, say), or -1 for the usual.
struct ProcessStreams {
    int input = -1;
    int output = -1;  // what the process writes there is not collected
};

// The strings as the null-ended array of pointers that exec and posix_spawn take; valid while
// `strings` is.
inline std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Runs argv[0] (searched on PATH) with exactly `env`, standard input from /dev/null, and
// waits for it, collecting standard output and standard error.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env, ProcessStreams streams = {}) {
    std::array<int, 2> out_pipe{};
    std::array<int, 2> err_pipe{};
    if (pipe(out_pipe.data()) != 0 || pipe(err_pipe.data()) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.input, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, streams.output >= 0 ? streams.output : out_pipe[1],
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> vars = c_strings(env);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult result;
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    // Both pipes are drained together so that neither side can fill and block the child.
    std::array<pollfd, 2> fds{pollfd{out_pipe[0], POLLIN, 0}, pollfd{err_pipe[0], POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.status = 128 + WTERMSIG(wstatus);
    }
    return result;
}

// One word for sh: single-quoted, with embedded single quotes spliced in.
inline std::string shell_quote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

// A scratch directory, removed with everything in it at the end of the test.
using ScratchDir = test::TempDir;

// Nothing when the file cannot be opened or read. A read error throws out of the stream's
// buffer whatever its exception mask: /proc/<pid>/stat of a process that ends between the
// open and the read fails with ESRCH.
inline std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

// A process as /proc/<pid>/stat tells it. "pid (comm) state ppid ...": the name may hold
// blanks, so it is read up to the last ')'.
struct ProcStat {
    pid_t pid = 0;
    std::string comm;
    char state = '?';
    pid_t ppid = 0;
};

inline std::optional<ProcStat> proc_stat(pid_t pid) {
    auto stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    auto open = stat->find('(');
    auto close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        return std::nullopt;
    }
    ProcStat p;
    p.pid = pid;
    p.comm = stat->substr(open + 1, close - open - 1);
    std::istringstream rest(stat->substr(close + 1));
    rest >> p.state >> p.ppid;
    return p;
}

// Every process there is now. Processes come and go while /proc is read: it steps with error
// codes and never throws.
inline std::vector<ProcStat> all_processes() {
    std::vector<ProcStat> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (auto p = proc_stat(pid_t(std::stol(name)))) {
            out.push_back(std::move(*p));
        }
    }
    return out;
}

}  // namespace voltab::e2e
