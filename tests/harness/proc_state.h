#pragma once

// Processes as /proc tells them: their state, parent, CPU time and peak memory, and the
// processes below one. Processes come and go while /proc is read: nothing here throws for one
// that has gone, it is simply not there.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voltab::harness {

// Nothing when the file cannot be opened or read. A read error throws out of the stream's
// buffer whatever its exception mask: /proc/<pid>/stat of a process that ends between the
// open and the read fails with ESRCH.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// A process as /proc/<pid>/stat tells it.
struct ProcStat {
    pid_t pid = 0;
    std::string comm;
    char state = '?';  // 'R', 'S', 'D' (in an uninterruptible call), 'T', 'Z' (a zombie) ...
    pid_t ppid = 0;
    unsigned long long user_ticks = 0;  // CPU time of all its threads, in clock ticks
    unsigned long long system_ticks = 0;
};

std::optional<ProcStat> proc_stat(pid_t pid);

// Every process there is now.
std::vector<ProcStat> all_processes();

// Every process below `root`, its children first.
std::vector<pid_t> descendants(pid_t root);

// There, and no zombie.
bool process_alive(pid_t pid);

// One of its threads waits for a FUSE filesystem's answer (its wchan is the FUSE request's).
bool waits_on_fuse(pid_t pid);

// Its user + system CPU time (all its threads), in seconds.
std::optional<double> cpu_seconds(pid_t pid);

// VmHWM, its peak resident set, in KiB.
std::optional<long> peak_resident_kib(pid_t pid);

}  // namespace voltab::harness
