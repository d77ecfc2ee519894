// The real program as a process on a pseudo-terminal of 80 x 25: start-up time to a complete
// first screen (the sound off and on) against a bare ncurses program linked as the package
// links voltab (and, for reference, the bare program in C and the first screens of nnn, ncdu
// and htop), peak resident memory, CPU and terminal output while idle in the main menu, the
// space analysis of 24 drives against df and duf over the same directories, and
// `voltab --list` of the same drives, process start to end, against df and duf, beside
// `voltab --version` against df: what any run of the program costs; and `--list` against df
// with a container host's mount table (3000 tmpfs mounts more, in a mount namespace).
//
// Usage: process_bench [path of voltab]   (default: voltab beside this benchmark)
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/environment.h"
#include "bench/figure_row.h"
#include "bench/local_drives.h"
#include "bench/mount_namespace.h"
#include "bench/pty_child.h"
#include "bench/tool_comparison.h"
#include "tests/harness/process.h"

namespace {

namespace fs = std::filesystem;
using bench::Child;
using bench::Clock;
using voltab::bench::Compared;
using voltab::bench::compared_row;
using voltab::bench::Figure;
using voltab::bench::FigureRows;
using voltab::bench::format;
using voltab::bench::in_turn;
using voltab::bench::Limit;
using voltab::bench::LocalDrives;
using voltab::bench::median;
using voltab::bench::ms_since;
using voltab::bench::run_tools_once;
using voltab::bench::tool_commands;

constexpr int startup_runs = 11;
constexpr int space_runs = 11;
constexpr int drive_count = 24;
constexpr double screen_timeout_s = 10.0;
constexpr double tool_limit_s = 10.0;  // a tool's run and `voltab --list`
constexpr double settle_s = 1.0;
constexpr double settle_before_key_s = 0.05;
constexpr double idle_bytes_s = 2.0;
constexpr double idle_cpu_s = 10.0;

constexpr Limit idle_bytes_limit = Limit::exactly(0, "bytes");
constexpr Limit idle_cpu_limit = Limit::below(0.05, "s");
constexpr Limit startup_limit = Limit::below(50, "ms");
// Opening the audio device (9-25 ms) is no part of the start-up.
constexpr Limit sound_startup_limit = Limit::at_most(2, "ms more than with the sound off");
constexpr Limit memory_limit = Limit::below(16, "MiB");
// Against what a user would take instead: `--list` against df (and duf), the first screen
// against the least a full-screen program linked as ours spends.
constexpr Limit list_limit = Limit::at_most(1.5, "x df");
constexpr Limit startup_ratio_limit =
    Limit::at_most(1.2, "x the bare ncurses program with the C++ runtime");
constexpr double first_frame_quiet_s = 0.25;  // a tool's first frame ends where it goes quiet

constexpr const char* banner_text = "VOLTAB v3.0";
constexpr const char* last_menu_text = "bort";  // the rest of " Abort ", the last item drawn
constexpr const char* prompt_text = "Press any key to continue";

const std::string space_median = " (median of " + std::to_string(space_runs) + ")";

const Figure idle_bytes_figure{
    format("terminal output while idle in the main menu (%g s)", idle_bytes_s),
    idle_bytes_limit.text()};
const Figure idle_cpu_figure{
    format("CPU while idle in the main menu (%g s, real pacing)", idle_cpu_s),
    idle_cpu_limit.text()};
const std::string startup_median = " (median of " + std::to_string(startup_runs) + ")";

const Figure startup_figure{
    "start-up to a complete first screen, instant pacing, the sound off" + startup_median,
    startup_limit.text()};
const Figure sound_startup_figure{
    "the same with the sound as it is by default (auto: the audio device, none here), in turn" +
        startup_median,
    sound_startup_limit.text()};
const Figure memory_figure{
    "peak resident memory (VmHWM), first screen and the 24-drive space analysis",
    memory_limit.text()};
const Figure bare_screen_figure{
    "reference: a bare ncurses program (bench/bare_curses_screen.cpp), process start to its "
    "first screen, in turn with the start-ups" +
        startup_median,
    ""};
const Figure bare_cxx_screen_figure{
    "reference: the same program loading the C++ runtime (libstdc++) as voltab does, in turn" +
        startup_median,
    ""};
const Figure startup_ratio_figure{
    "start-up to the first screen (the sound off) against the bare ncurses program with the C++ "
    "runtime (the medians above)",
    startup_ratio_limit.text()};

// Full-screen tools a user starts many times a day, on the same pseudo-terminal, in turn with
// ours: from the start to the last byte of the first frame (the output before they first go
// quiet for a quarter of a second).
struct ScreenTool {
    const char* name;
    bool in_directory;  // started on the drives' directory (a file manager, a disk usage tool)
};
constexpr ScreenTool screen_tools[] = {{"nnn", true}, {"ncdu", true}, {"htop", false}};

Figure tool_screen_figure(const ScreenTool& tool) {
    return {std::string("reference: ") + tool.name +
                "'s first screen (the last byte of its first frame), in turn" + startup_median,
            ""};
}

// `voltab --list` of the 24 drives, process start to end, against the tools a user would
// take for a look from a prompt.
const Figure list_df_figure{
    "`voltab --list` of 24 local directories, process start to end, vs "
    "`df` over the same directories, in turn" +
        startup_median,
    list_limit.text()};
const Figure list_duf_figure{
    "the same vs `duf` over the same directories, in turn" + startup_median, "faster than duf"};
// The same on a machine whose mount table is long, as a container host's is: the drives' own
// mounts are looked up among thousands.
constexpr int crowded_mounts = 3000;
const Figure list_crowded_figure{
    "`voltab --list` of the 24 directories with " + std::to_string(crowded_mounts) +
        " tmpfs mounts more in the mount table (a container host's), vs `df` over the same "
        "directories, in turn" +
        startup_median,
    list_limit.text()};
// The least any run of voltab costs, to set beside the ratio above: loading the program, ncurses
// and the C++ runtime, and ending.
const Figure version_df_figure{
    "reference: `voltab --version` (loading the program and its libraries, and ending), process "
    "start to end, vs `df` over the 24 directories, in turn" +
        startup_median,
    ""};

// The space analysis against a tool doing the same job, from the key.
struct ComparisonFigures {
    Figure from_key;

    explicit ComparisonFigures(const std::string& tool)
        : from_key{
              "space analysis of 24 drives, instant pacing, from its start (\"S\" in the main "
              "menu) to the prompt, vs `" +
                  tool + "` over the same directories" + space_median,
              "not slower than " + tool} {}
};

const std::vector<std::string> compared_tools{"df", "duf"};

std::vector<Figure> figures() {
    std::vector<Figure> out{idle_bytes_figure, idle_cpu_figure, startup_figure,
                            sound_startup_figure, memory_figure};
    for (const std::string& tool : compared_tools) {
        out.push_back(ComparisonFigures(tool).from_key);
    }
    out.push_back(list_df_figure);
    out.push_back(list_duf_figure);
    out.push_back(list_crowded_figure);
    out.push_back(version_df_figure);
    out.push_back(bare_screen_figure);
    out.push_back(bare_cxx_screen_figure);
    out.push_back(startup_ratio_figure);
    for (const ScreenTool& tool : screen_tools) {
        out.push_back(tool_screen_figure(tool));
    }
    return out;
}

std::vector<std::string> settings(const LocalDrives& drives, int count, const char* pace,
                                  const char* sound = "off") {
    return {drives.setting(count), std::string("VOLTAB_PACE=") + pace,
            std::string("VOLTAB_SOUND=") + sound};
}

void idle_figures(FigureRows& rows, const std::string& binary, const LocalDrives& drives) {
    Child child(binary, settings(drives, 1, "real"));
    if (!child.ok() || !child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        rows.unmeasured({idle_bytes_figure, idle_cpu_figure},
                        "the main screen did not appear within 10 s");
        return;
    }
    child.drain_for(settle_s);
    auto cpu_before = child.cpu_seconds();
    size_t idle_bytes = child.drain_for(idle_bytes_s);
    child.drain_for(idle_cpu_s - idle_bytes_s);
    auto cpu_after = child.cpu_seconds();

    rows.judged(idle_bytes_figure, std::to_string(idle_bytes) + " bytes",
                idle_bytes_limit.met(double(idle_bytes)));
    if (!cpu_before || !cpu_after) {
        rows.unmeasured(idle_cpu_figure, "/proc/<pid>/stat could not be read");
        return;
    }
    double cpu = *cpu_after - *cpu_before;
    rows.judged(idle_cpu_figure,
                format("%.3f s user + system (clock tick %.0f ms)", cpu,
                       1000.0 / double(sysconf(_SC_CLK_TCK))),
                idle_cpu_limit.met(cpu));
}

// A bare ncurses program from its start to its first screen, the same way as ours: what a
// full-screen program of this kind spends on starting at all.
std::optional<double> bare_screen_once(const std::string& bare) {
    if (access(bare.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    Child child(bare, {});
    if (!child.ok() || !child.wait_for({"Bare screen complete"}, screen_timeout_s)) {
        return std::nullopt;
    }
    return ms_since(child.started());
}

// The start-ups, ours with the sound off and on and the bare programs', taking turns, so that
// a busy moment of the machine falls on each alike; and the first screens' peak memory.
struct Startups {
    std::vector<double> sound_off;
    std::vector<double> sound_on;
    std::vector<double> bare;
    std::vector<double> bare_cxx;
    std::map<std::string, std::vector<double>> tools;  // first frames of screen_tools
    std::optional<long> peak_kib;
    std::string failure;
};

// A full-screen tool from its start to the last byte of its first frame; nothing when it is
// not installed or showed nothing.
std::optional<double> tool_screen_once(const ScreenTool& tool, const LocalDrives& drives) {
    auto program = voltab::harness::find_on_path(tool.name);
    if (!program) {
        return std::nullopt;
    }
    std::vector<std::string> args;
    if (tool.in_directory) {
        args.push_back(drives.root().string());
    }
    Child child(*program, {}, -1, args);
    if (!child.ok()) {
        return std::nullopt;
    }
    return child.first_frame_ms(first_frame_quiet_s, screen_timeout_s);
}

std::optional<double> our_startup(const std::string& binary, const LocalDrives& drives,
                                  const char* sound, Startups& out) {
    Child child(binary, settings(drives, 1, "instant", sound));
    if (!child.ok() || !child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        out.failure = "the main screen did not appear within 10 s";
        return std::nullopt;
    }
    const double ms = ms_since(child.started());
    if (auto kib = child.peak_resident_kib()) {
        out.peak_kib = std::max(out.peak_kib.value_or(0), *kib);
    }
    return ms;
}

Startups startups(const std::string& binary, const std::string& bare, const std::string& bare_cxx,
                  const LocalDrives& drives) {
    Startups out;
    for (int r = 0; r < startup_runs; ++r) {
        std::optional<double> off = our_startup(binary, drives, "off", out);
        std::optional<double> on = off ? our_startup(binary, drives, "auto", out) : std::nullopt;
        if (!off || !on) {
            break;  // out.failure says why
        }
        out.sound_off.push_back(*off);
        out.sound_on.push_back(*on);
        if (auto ms = bare_screen_once(bare)) {
            out.bare.push_back(*ms);
        }
        if (auto ms = bare_screen_once(bare_cxx)) {
            out.bare_cxx.push_back(*ms);
        }
        for (const ScreenTool& tool : screen_tools) {
            if (auto ms = tool_screen_once(tool, drives)) {
                out.tools[tool.name].push_back(*ms);
            }
        }
    }
    return out;
}

void startup_rows(FigureRows& rows, const Startups& s) {
    if (!s.failure.empty()) {
        rows.unmeasured({startup_figure, sound_startup_figure, startup_ratio_figure}, s.failure);
    } else {
        const double off = median(s.sound_off);
        const double on = median(s.sound_on);
        rows.judged(startup_figure,
                    format("%.1f ms (fastest %.1f, slowest %.1f)", off,
                           *std::min_element(s.sound_off.begin(), s.sound_off.end()),
                           *std::max_element(s.sound_off.begin(), s.sound_off.end())),
                    startup_limit.met(off));
        rows.judged(sound_startup_figure, format("%.1f ms (%+.1f ms)", on, on - off),
                    sound_startup_limit.met(on - off));
    }
}

// The bare programs' start-ups, and ours against them.
void bare_rows(FigureRows& rows, const Startups& s, const std::string& bare,
               const std::string& bare_cxx) {
    if (s.bare.empty()) {
        rows.unmeasured(bare_screen_figure, "no screen from " + bare);
    } else {
        rows.reference(bare_screen_figure, format("%.2f ms", median(s.bare)));
    }
    if (s.bare_cxx.empty()) {
        rows.unmeasured({bare_cxx_screen_figure, startup_ratio_figure},
                        "no screen from " + bare_cxx);
    } else {
        const double theirs = median(s.bare_cxx);
        rows.reference(bare_cxx_screen_figure, format("%.2f ms", theirs));
        if (s.failure.empty()) {  // else the ratio is unmeasured, said with our start-up
            const double ours = median(s.sound_off);
            rows.judged(startup_ratio_figure,
                        format("%.1f ms against %.2f ms, ratio %.2f", ours, theirs, ours / theirs),
                        startup_ratio_limit.met(ours / theirs));
        }
    }
    for (const ScreenTool& tool : screen_tools) {
        auto it = s.tools.find(tool.name);
        if (it == s.tools.end() || it->second.empty()) {
            rows.unmeasured(tool_screen_figure(tool), std::string(tool.name) +
                                                          " is not installed or showed no screen " +
                                                          "(Debian package " + tool.name + ")");
        } else {
            rows.reference(tool_screen_figure(tool), format("%.2f ms", median(it->second)));
        }
    }
}

// The space analysis of 24 drives from its key, and the tools doing the same job over the
// same directories, one process a run each way; the runs of all of them take turns, so that
// a busy moment of the machine falls on each alike.
struct SpaceTimes {
    // Ours from "S" typed in the waiting main menu to the prompt; the tools' from spawn to exit.
    Compared times;
    std::optional<long> peak_kib;
};

// One run of the program; the milliseconds from "S" typed in the waiting main menu to the
// prompt.
std::optional<double> one_analysis(const std::string& binary, const LocalDrives& drives,
                                   SpaceTimes& out) {
    Child child(binary, settings(drives, drive_count, "instant"));
    if (!child.ok()) {
        out.times.failure = "the program could not be started";
        return std::nullopt;
    }
    if (!child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        out.times.failure = "the main screen did not appear within 10 s";
        return std::nullopt;
    }
    child.drain_for(settle_before_key_s);  // the menu is waiting for a key
    const Clock::time_point start = Clock::now();
    child.send("S");
    if (!child.wait_for({prompt_text}, screen_timeout_s)) {
        out.times.failure = "the analysis did not reach its prompt within 10 s";
        return std::nullopt;
    }
    double ms = ms_since(start);
    if (auto kib = child.peak_resident_kib()) {
        out.peak_kib = std::max(out.peak_kib.value_or(0), *kib);
    }
    return ms;
}

SpaceTimes space_analysis(const std::string& binary, const LocalDrives& drives) {
    SpaceTimes out;
    const std::map<std::string, std::vector<std::string>> commands =
        tool_commands(compared_tools, drives.dirs(), out.times);
    run_tools_once(commands, tool_limit_s, false, out.times);  // the page cache warm for them too
    for (int r = 0; r < space_runs; ++r) {
        if (out.times.failure.empty()) {
            if (auto ms = one_analysis(binary, drives, out)) {
                out.times.ours.push_back(*ms);
            }
        }
        run_tools_once(commands, tool_limit_s, true, out.times);
    }
    return out;
}

void comparison_rows(FigureRows& rows, const std::string& tool, const Compared& times) {
    compared_row(rows, ComparisonFigures(tool).from_key, times, tool,
                 [](double ours, double theirs) { return ours <= theirs; });
}

// `voltab --list` and the tools over the same directories, one process a run each, in turn.
Compared list_times(const std::string& binary, const LocalDrives& drives) {
    std::vector<std::string> env = voltab::bench::environment_without_settings();
    env.push_back(drives.setting(drive_count));
    return in_turn("voltab --list", {binary, "--list"}, env, compared_tools, drives.dirs(),
                   startup_runs, tool_limit_s);
}

// `voltab --list` and df, in turn, in a mount namespace with crowded_mounts tmpfs mounts more.
Compared crowded_list_times(const std::string& binary, const LocalDrives& drives) {
    const fs::path points = drives.root() / "crowd";
    voltab::bench::MountNamespace crowded([&] {
        for (int i = 0; i < crowded_mounts; ++i) {
            const fs::path point = points / std::to_string(i);
            std::error_code error;
            fs::create_directories(point, error);
            if (error || mount("none", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
                return false;
            }
        }
        return true;
    });
    if (crowded.fd() < 0) {
        Compared out;
        out.failure = "no mount namespace with " + std::to_string(crowded_mounts) +
                      " tmpfs mounts (it takes root)";
        return out;
    }
    std::vector<std::string> env = voltab::bench::environment_without_settings();
    env.push_back(drives.setting(drive_count));
    return in_turn("voltab --list", {binary, "--list"}, env, {"df"}, drives.dirs(), startup_runs,
                   tool_limit_s, crowded.fd());
}

// `voltab --version` and df, in turn: the floor under the --list ratio.
Compared version_times(const std::string& binary, const LocalDrives& drives) {
    return in_turn("voltab --version", {binary, "--version"},
                   voltab::bench::environment_without_settings(), {"df"}, drives.dirs(),
                   startup_runs, tool_limit_s);
}

void list_rows(FigureRows& rows, const Compared& times, const Compared& crowded,
               const Compared& version) {
    compared_row(rows, list_df_figure, times, "df",
                 [](double ours, double theirs) { return list_limit.met(ours / theirs); });
    compared_row(rows, list_duf_figure, times, "duf",
                 [](double ours, double theirs) { return ours < theirs; });
    compared_row(rows, list_crowded_figure, crowded, "df",
                 [](double ours, double theirs) { return list_limit.met(ours / theirs); });
    compared_reference(rows, version_df_figure, version, "df");
}

}  // namespace

int main(int argc, char** argv) {
    if (voltab::bench::list_requested(argc, argv)) {
        return voltab::bench::list_figures(figures());
    }
    FigureRows rows;
    std::string binary =
        // Absolute: a run in a mount namespace starts at its root.
        argc > 1 ? fs::absolute(argv[1]).string()
                 : (fs::read_symlink("/proc/self/exe").parent_path() / "voltab").string();
    if (access(binary.c_str(), X_OK) != 0) {
        rows.unmeasured(figures(), "no program at " + binary);
        return rows.exit_status();
    }
    signal(SIGPIPE, SIG_IGN);
    LocalDrives drives(drive_count);

    idle_figures(rows, binary, drives);
    const fs::path built = fs::path(binary).parent_path();
    const std::string bare = (built / "bare_curses_screen").string();
    const std::string bare_cxx = (built / "bare_curses_screen_cxx").string();
    const Startups started = startups(binary, bare, bare_cxx, drives);
    startup_rows(rows, started);
    const SpaceTimes space = space_analysis(binary, drives);

    std::optional<long> peak = started.peak_kib;
    if (space.peak_kib) {
        peak = std::max(peak.value_or(0), *space.peak_kib);
    }
    if (peak) {
        double mib = double(*peak) / 1024.0;
        rows.judged(
            memory_figure,
            format("%.1f MiB", mib) +
                format(" (first screen %.1f MiB", double(started.peak_kib.value_or(0)) / 1024.0) +
                format(", space analysis %.1f MiB)", double(space.peak_kib.value_or(0)) / 1024.0),
            memory_limit.met(mib));
    } else {
        rows.unmeasured(memory_figure, "/proc/<pid>/status gave no VmHWM");
    }
    for (const std::string& tool : compared_tools) {
        comparison_rows(rows, tool, space.times);
    }
    list_rows(rows, list_times(binary, drives), crowded_list_times(binary, drives),
              version_times(binary, drives));
    bare_rows(rows, started, bare, bare_cxx);
    return rows.exit_status();
}
