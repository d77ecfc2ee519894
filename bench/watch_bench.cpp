// The look at the drives without a screen, for scripts and status bars: `voltab --check` of 24
// healthy local drives from its start to its end against `df` over the same directories, and
// `voltab --watch` idle over 60 s (24 local drives, a round each 10 s): the processor time of
// the program and of every helper process it started, and how often the program woke.
//
// Usage: watch_bench [path of voltab]   (default: voltab beside this benchmark)
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/environment.h"
#include "bench/figure_row.h"
#include "bench/local_drives.h"
#include "bench/tool_comparison.h"
#include "tests/harness/proc_state.h"
#include "tests/harness/process.h"

namespace {

namespace fs = std::filesystem;
using voltab::bench::Compared;
using voltab::bench::compared_row;
using voltab::bench::Figure;
using voltab::bench::FigureRows;
using voltab::bench::format;
using voltab::bench::in_turn;
using voltab::bench::Limit;
using voltab::bench::LocalDrives;
using Clock = std::chrono::steady_clock;

constexpr int drive_count = 24;
constexpr int check_runs = 21;
constexpr double run_limit_s = 10.0;
constexpr double idle_s = 60.0;
constexpr const char* idle_interval = "10";
constexpr double first_line_limit_s = 10.0;
// After the first line: the helpers' start and the first round's calls are done.
constexpr double settle_s = 1.0;

// --check does what --list does without the notes and the table: it may take at most what df
// takes over the same directories and the program's own start (a process, its helper process,
// one round trip to each drive), which the whole command against df shows.
constexpr Limit check_limit = Limit::at_most(2, "x df");
// A wake-up a round and one request a drive: 6 rounds of 24 drives in 60 s. 0.1 % of one core
// is 60 ms over the 60 s, far above what 144 requests of a few microseconds each cost, and far
// below what any polling (a wake-up a few milliseconds) would.
constexpr Limit idle_cpu_limit = Limit::below(60, "ms (0.1 % of a core)");

const std::string check_median = " (median of " + std::to_string(check_runs) + ", in turn)";
const Figure check_figure{
    "`voltab --check` of 24 healthy local drives, process start to its end, "
    "vs `df` over the same directories" +
        check_median,
    check_limit.text()};
const Figure idle_cpu_figure{
    "CPU of `voltab --watch` idle for 60 s, 24 local drives, a round each 10 s: the program, its "
    "spawner and its helper processes",
    idle_cpu_limit.text()};
const Figure wakeups_figure{
    "reference: the times the program's own process was switched to in those 60 s "
    "(voluntary and not)",
    ""};

std::vector<Figure> figures() {
    return {check_figure, idle_cpu_figure, wakeups_figure};
}

void check_row(FigureRows& rows, const std::string& binary, const LocalDrives& drives) {
    // Started directly, as df is, with the drives as its only setting.
    std::vector<std::string> env = voltab::bench::environment_without_settings();
    env.push_back(drives.setting());
    const Compared times = in_turn("voltab --check", {binary, "--check"}, env, {"df"},
                                   drives.dirs(), check_runs, run_limit_s);
    compared_row(rows, check_figure, times, "df",
                 [](double ours, double theirs) { return check_limit.met(ours / theirs); });
}

// The processor time of a process, all its threads, in nanoseconds (the scheduler's own count,
// finer than the clock ticks of /proc/PID/stat); nothing once it has gone.
std::optional<double> cpu_ns(pid_t pid) {
    std::error_code ec;
    double total = 0;
    bool any = false;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::ifstream in(it->path() / "schedstat");
        double ns = 0;
        if (in >> ns) {
            total += ns;
            any = true;
        }
    }
    return any ? std::optional<double>(total) : std::nullopt;
}

// The program's switches to it so far: voluntary and not, from /proc/PID/status.
std::optional<long> switches(pid_t pid) {
    std::optional<std::string> status =
        voltab::harness::read_text_file("/proc/" + std::to_string(pid) + "/status");
    if (!status) {
        return std::nullopt;
    }
    std::istringstream lines(*status);
    long total = 0;
    int found = 0;
    for (std::string line; std::getline(lines, line);) {
        for (const char* name : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.rfind(name, 0) == 0) {
                total += std::atol(line.c_str() + std::strlen(name));
                ++found;
            }
        }
    }
    return found == 2 ? std::optional<long>(total) : std::nullopt;
}

// The CPU of the program and of the processes below it (its spawner, its helper processes).
struct Tree {
    std::vector<pid_t> pids;
    double ns = 0;
    bool whole = true;  // every one of them could be read
};

Tree tree_of(pid_t program) {
    Tree t;
    t.pids = voltab::harness::descendants(program);
    t.pids.insert(t.pids.begin(), program);
    for (pid_t p : t.pids) {
        if (std::optional<double> ns = cpu_ns(p)) {
            t.ns += *ns;
        } else {
            t.whole = false;
        }
    }
    return t;
}

// The first line of the watch on its pipe, within the limit.
bool first_line(int fd, double limit_s) {
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(limit_s));
    std::string got;
    while (got.find('\n') == std::string::npos) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        got.append(chunk, size_t(n));
    }
    return true;
}

void idle_rows(FigureRows& rows, const std::string& binary, const LocalDrives& drives) {
    std::vector<std::string> env = voltab::bench::environment_without_settings();
    env.push_back(drives.setting());
    voltab::harness::Process watch(
        voltab::harness::Spawn{.argv = {binary, "--watch", "--interval", idle_interval},
                               .env = env,
                               .out = voltab::harness::Stream::pipe(),
                               .grace = std::chrono::milliseconds(1000)});
    auto unmeasured = [&](const std::string& why) {
        rows.unmeasured({idle_cpu_figure, wakeups_figure}, why);
    };
    if (!watch.started()) {
        return unmeasured(watch.error());
    }
    if (!first_line(watch.out_pipe(), first_line_limit_s)) {
        return unmeasured("no first line within 10 s");
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
    const Tree before = tree_of(watch.pid());
    const std::optional<long> switches_before = switches(watch.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
    const Tree after = tree_of(watch.pid());
    const std::optional<long> switches_after = switches(watch.pid());
    if (!watch.running()) {
        return unmeasured("the watch ended by itself");
    }
    if (!before.whole || !after.whole || before.pids != after.pids) {
        return unmeasured("its processes changed while it was idle (/proc/PID/task/*/schedstat)");
    }
    const double ms = (after.ns - before.ns) / 1e6;
    rows.judged(idle_cpu_figure,
                format("%.2f ms over %g s (%.4f %% of a core)", ms, idle_s, ms / (idle_s * 10)) +
                    ", " + std::to_string(after.pids.size()) + " processes",
                idle_cpu_limit.met(ms));
    if (!switches_before || !switches_after) {
        rows.unmeasured(wakeups_figure, "/proc/PID/status gave no context switches");
        return;
    }
    const long woke = *switches_after - *switches_before;
    rows.reference(wakeups_figure, std::to_string(woke) + " (" +
                                       format("%.1f", double(woke) / (idle_s / 10)) + " a round)");
}

}  // namespace

int main(int argc, char** argv) {
    if (voltab::bench::list_requested(argc, argv)) {
        return voltab::bench::list_figures(figures());
    }
    FigureRows rows;
    const std::string binary =
        argc > 1 ? argv[1] : (fs::read_symlink("/proc/self/exe").parent_path() / "voltab").string();
    if (access(binary.c_str(), X_OK) != 0) {
        rows.unmeasured(figures(), "no program at " + binary);
        return rows.exit_status();
    }
    signal(SIGPIPE, SIG_IGN);
    LocalDrives drives(drive_count);
    check_row(rows, binary, drives);
    idle_rows(rows, binary, drives);
    return rows.exit_status();
}
