/*
 * Answers questions about processes from the text files under /proc, read afresh on each call with
 * nothing kept between calls. proc_stat() parses one process's stat line, and the process list,
 * the descendants, the liveness check and the CPU time are all built on it. A file that cannot be
 * read becomes an empty optional, which callers pass on, skip or take as "no". A list is gathered
 * one process after another, so it is no picture of a single instant.
 */
#include "tests/harness/proc_state.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

namespace voltab::harness {
namespace {

std::filesystem::path proc_file(pid_t pid, const char* name) {
    return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    try {
        // Read to the end rather than by size, since files in /proc report a size of 0.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

// "pid (comm) state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime
// stime ...": the name may hold blanks and parentheses, so it is read up to the last ')'.
std::optional<ProcStat> proc_stat(pid_t pid) {
    auto stat = read_text_file(proc_file(pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    auto open = stat->find('(');
    auto close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcStat p;
    p.pid = pid;
    p.comm = stat->substr(open + 1, close - open - 1);
    std::istringstream rest(stat->substr(close + 1));
    rest >> p.state >> p.ppid;
    std::string skipped;
    // State and parent were fields 3 and 4; skipping the nine fields 5 to 13 leaves the stream at
    // utime (14) and stime (15).
    for (int field = 5; field <= 13 && rest >> skipped; ++field) {
    }
    rest >> p.user_ticks >> p.system_ticks;
    return p;
}

std::vector<ProcStat> all_processes() {
    std::vector<ProcStat> out;
    std::error_code ec;
    // The error_code forms keep a failed directory read from throwing; the loop then ends with
    // what it has found so far.
    for (auto it = std::filesystem::directory_iterator("/proc", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Only all-digit names are processes. At most nine digits means 999999999 at the highest,
        // which fits a pid_t, so neither stol nor the cast can overflow.
        if (name.empty() || name.size() > 9 ||
            name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (auto p = proc_stat(pid_t(std::stol(name)))) {
            out.push_back(std::move(*p));
        }
    }
    return out;
}

// Walks down from root over one listing, with a stack instead of recursion. If 10 has the children
// 11 and 12, and these have 13 and 14, the result is 11, 12, 14, 13; root itself is not in it. A
// process whose parent has died hangs under another parent and is not found.
std::vector<pid_t> descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const ProcStat& p : all_processes()) {
        children.emplace(p.ppid, p.pid);
    }
    std::vector<pid_t> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        auto [from, to] = children.equal_range(p);
        for (auto it = from; it != to; ++it) {
            out.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return out;
}

bool process_alive(pid_t pid) {
    auto p = proc_stat(pid);
    return p && p->state != 'Z';
}

bool waits_on_fuse(pid_t pid) {
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (auto it = std::filesystem::directory_iterator(tasks, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Each thread has a wchan of its own, so a blocked worker counts even when the main thread
        // is idle. An unreadable file compares unequal.
        if (read_text_file(it->path() / "wchan") == "request_wait_answer") {
            return true;
        }
    }
    return false;
}

std::optional<double> cpu_seconds(pid_t pid) {
    auto p = proc_stat(pid);
    if (!p) {
        return std::nullopt;
    }
    // With 100 ticks a second, 150 user and 50 system ticks make 2.0 seconds.
    return double(p->user_ticks + p->system_ticks) / double(sysconf(_SC_CLK_TCK));
}

std::optional<long> peak_resident_kib(pid_t pid) {
    auto status = read_text_file(proc_file(pid, "status"));
    if (!status) {
        return std::nullopt;
    }
    std::istringstream lines(*status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            try {
                // Skips the six characters of "VmHWM:"; stol passes over the blanks and stops at
                // the unit, so "5120 kB" gives 5120.
                return std::stol(line.substr(6));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

}  // namespace voltab::harness
