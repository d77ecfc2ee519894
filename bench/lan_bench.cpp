// The real program on a LAN of real servers (tests/lan/lan), on a pseudo-terminal: an SMB share
// through rclone (M:), an SFTP share through sshfs (N:) and a WebDAV share through rclone (O:),
// each served from a network namespace of its own. The drive list (D) and the space analysis
// (S), typed as the main menu comes, with every share healthy, with two on links delayed
// 100 ms +- 20 ms each way, and with one partitioned; beside each, df and duf over the same
// directories. Then, with the SFTP and WebDAV shares both delayed 100 ms and 250 ms each way
// (no jitter), the drive list, the space analysis and `voltab --list` against the slowest
// `stat -f` of the two shares asked at the same time: one round trip, the least any tool can
// take to know that a share answers. Everything runs in a mount namespace where the LAN's are the
// only network mounts: duf asks every mount of the machine, and df looks through them for its
// arguments' mounts, so a share hung elsewhere would hang them and the row would be no comparison.
// Last, what a cold SMB free-space answer through rclone takes over a 500 ms round trip.
//
// Usage: lan_bench [path of voltab]   (default: voltab beside this benchmark; needs root)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/environment.h"
#include "bench/figure_row.h"
#include "bench/local_drives.h"
#include "bench/mount_namespace.h"
#include "bench/pty_child.h"
#include "bench/tool_run.h"
#include "tests/harness/lan.h"
#include "tests/harness/mounts.h"

namespace {

namespace fs = std::filesystem;
using bench::Child;
using bench::Clock;
using voltab::bench::Figure;
using voltab::bench::FigureRows;
using voltab::bench::Limit;
using voltab::bench::LocalDrives;
using voltab::bench::median;
using voltab::bench::ms_since;
using voltab::bench::ms_text;
using voltab::bench::ToolRun;
using voltab::harness::Lan;
using voltab::harness::LanHost;

constexpr int deadline_s = 2;
constexpr int runs = 5;
constexpr double screen_timeout_s = 15.0;
constexpr double tool_limit_s = 5.0;  // df and duf; one stuck on a dead share is stopped there
constexpr int key_line_row = 25;
constexpr int first_list_row = 5;

constexpr Limit within_deadline = Limit::at_most(deadline_s * 1000.0 + 100.0, "ms");
constexpr int delayed_runs = 11;
constexpr Limit round_trip_limit = Limit::at_most(1.2, "x the slowest `stat -f`");

constexpr const char* banner_text = "VOLTAB v3.0";
constexpr const char* last_menu_text = "bort";  // the rest of " Abort ", the last item drawn
constexpr const char* list_text = "F10=Exit";   // the drive list's key line
constexpr const char* prompt_text = "Press any key to continue";

// The shares on their letters.
struct Share {
    LanHost host;
    char letter;
};
constexpr Share shares[] = {{LanHost::smb, 'M'}, {LanHost::ssh, 'N'}, {LanHost::dav, 'O'}};

// A fault on a host: `lan fault` arguments.
struct Fault {
    LanHost host;
    std::vector<std::string> what;
};

struct Scenario {
    std::string name;
    std::vector<Fault> faults;
    char left_out;  // the letter not to be listed, or 0
};

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all{
        {"every share healthy", {}, 0},
        {"M: and N: delayed 100 ms +- 20 ms each way",
         {{LanHost::smb, {"delay", "100", "20"}}, {LanHost::ssh, {"delay", "100", "20"}}},
         0},
        {"N: partitioned", {{LanHost::ssh, {"partition"}}}, 'N'},
    };
    return all;
}

Figure list_figure(const Scenario& s) {
    return {"LAN, " + s.name + ": drive list, D typed as the main menu comes (median of " +
                std::to_string(runs) + ", deadline " + std::to_string(deadline_s) + " s)",
            within_deadline.text()};
}
Figure space_figure(const Scenario& s) {
    return {"LAN, " + s.name + ": space analysis, S typed as the main menu comes, to its prompt " +
                "(median of " + std::to_string(runs) + ")",
            within_deadline.text()};
}
Figure df_figure(const Scenario& s) {
    return {"LAN, " + s.name + ": `df` over the same directories (limit 5 s)", ""};
}
Figure duf_figure(const Scenario& s) {
    return {"LAN, " + s.name + ": `duf` over the same directories (limit 5 s)", ""};
}
// The SFTP and WebDAV shares on links delayed `ms` each way.
struct Delayed {
    int ms;
    std::string name() const { return "N: and O: delayed " + std::to_string(ms) + " ms each way"; }
    Figure stat_figure() const {
        return {"LAN, " + name() + ": the slowest `stat -f` of N: and O:, asked at the same time " +
                    "(median of " + std::to_string(delayed_runs) + ")",
                ""};
    }
    Figure ours_figure(const std::string& what) const {
        return {"LAN, " + name() + ": " + what + " against that, in turn (median of " +
                    std::to_string(delayed_runs) + ")",
                round_trip_limit.text()};
    }
    Figure list_figure() const {
        return ours_figure("drive list from the key, D typed as the main menu comes");
    }
    Figure space_figure() const {
        return ours_figure(
            "space analysis from the key, S typed as the main menu comes, to its prompt");
    }
    Figure command_figure() const { return ours_figure("`voltab --list`, process start to end"); }
    std::vector<Figure> all() const {
        return {stat_figure(), list_figure(), space_figure(), command_figure()};
    }
};
constexpr Delayed delays[] = {{100}, {250}};

const Figure cold_smb_figure{
    "LAN: a cold SMB free-space answer through rclone (statvfs of its mount), 250 ms each way "
    "(a 500 ms round trip)",
    ""};

std::vector<Figure> figures() {
    std::vector<Figure> out{cold_smb_figure};
    for (const Scenario& s : scenarios()) {
        for (const Figure& f : {list_figure(s), space_figure(s), df_figure(s), duf_figure(s)}) {
            out.push_back(f);
        }
    }
    for (const Delayed& d : delays) {
        for (const Figure& f : d.all()) {
            out.push_back(f);
        }
    }
    return out;
}

// The drive letters of the shares shown from row `from` on, each row starting with its
// letter as `form` puts it (" M:\\" in the list, " M: " in the space table).
std::string shares_shown(const bench::PtyScreen& screen, int from, const char* form) {
    std::string out;
    for (const Share& s : shares) {
        char start[8];
        std::snprintf(start, sizeof start, form, s.letter);
        for (int r = from; r < key_line_row; ++r) {
            if (screen.row(r).rfind(start, 0) == 0) {
                out += std::string(out.empty() ? "" : " ") + s.letter + ":";
                break;
            }
        }
    }
    return out.empty() ? "none" : out;
}

std::string shares_expected(const Scenario& s) {
    std::string out;
    for (const Share& share : shares) {
        if (share.letter != s.left_out) {
            out += std::string(out.empty() ? "" : " ") + share.letter + ":";
        }
    }
    return out;
}

struct Timed {
    double ms;
    std::string shown;  // the shares on the screen at the end
};

// From `key` typed as the main menu comes to `text` on row 25; nothing on a time-out.
std::optional<Timed> from_key(const std::string& binary, const std::vector<std::string>& env,
                              int mount_namespace, const std::string& key, const char* text,
                              int from, const char* form, std::string& failure) {
    Child child(binary, env, mount_namespace);
    if (!child.ok() || !child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        failure = "the main screen did not appear within 15 s";
        return std::nullopt;
    }
    auto start = Clock::now();
    child.send(key);
    if (!child.wait_for_row(key_line_row, text, screen_timeout_s)) {
        failure = std::string("\"") + text + "\" did not appear within 15 s";
        return std::nullopt;
    }
    Timed t{ms_since(start), {}};
    child.drain_for(0.02);  // the rest of the last frame
    t.shown = shares_shown(child.screen(), from, form);
    return t;
}

// One drive list (D) and one space analysis (S), each typed as the main menu comes.
void list_and_space(const std::string& binary, const std::vector<std::string>& env,
                    int mount_namespace, std::vector<Timed>& list, std::vector<Timed>& space,
                    std::string& failure) {
    if (auto t = from_key(binary, env, mount_namespace, "D", list_text, first_list_row + 1,
                          " %c:\\", failure)) {
        list.push_back(*t);
    }
    if (auto t = from_key(binary, env, mount_namespace, "S", prompt_text, 1, " %c: ", failure)) {
        space.push_back(*t);
    }
}

// What runs of one kind came to: their median, and whether every one showed the shares it
// should, which `text` tells ("M: N: O: shown", else the first run that did not).
struct Outcome {
    double median;
    bool right;
    std::string text;
};

Outcome outcome_of(const std::vector<Timed>& timed, const std::string& expected) {
    std::vector<double> ms;
    Outcome out{0, true, expected + " shown"};
    for (size_t i = 0; i < timed.size(); ++i) {
        ms.push_back(timed[i].ms);
        if (timed[i].shown != expected && out.right) {
            out.text =
                "run " + std::to_string(i + 1) + " showed " + timed[i].shown + ", not " + expected;
            out.right = false;
        }
    }
    out.median = median(ms);
    return out;
}

// The median, and pass when it is within the deadline and every run showed the shares it should.
void judge(FigureRows& rows, const Figure& figure, const std::vector<Timed>& timed,
           const std::string& expected) {
    const Outcome r = outcome_of(timed, expected);
    rows.judged(figure, ms_text(r.median) + " (" + r.text + ")",
                within_deadline.met(r.median) && r.right);
}

// df or duf over `dirs` in the namespace, each run to its end or its limit: the median of
// `runs`, or the first run that was stopped there (it is reaped once the share lets go).
std::string tool_row(const std::string& tool, const std::vector<std::string>& dirs,
                     int mount_namespace, std::vector<std::unique_ptr<ToolRun>>& stuck) {
    std::vector<std::string> args{tool};
    args.insert(args.end(), dirs.begin(), dirs.end());
    std::vector<double> ms;
    int status = 0;
    for (int r = 0; r < runs; ++r) {
        auto t = std::make_unique<ToolRun>(args, mount_namespace);
        if (!t->started()) {
            return tool + " could not be started";
        }
        auto ended = t->wait(tool_limit_s);
        if (!ended) {
            stuck.push_back(std::move(t));
            char text[64];
            std::snprintf(text, sizeof text, "did not finish within %g s (stopped)", tool_limit_s);
            return text;
        }
        ms.push_back(ended->ms);
        status = std::max(status, ended->status);
    }
    return ms_text(median(ms)) + " (median of " + std::to_string(runs) + ", exit status " +
           std::to_string(status) + ")";
}

void scenario_rows(FigureRows& rows, const std::string& binary, Lan& lan, const Scenario& s,
                   const std::vector<std::string>& env, const std::vector<std::string>& dirs,
                   int mount_namespace) {
    std::vector<Figure> own{list_figure(s), space_figure(s), df_figure(s), duf_figure(s)};
    for (const Fault& f : s.faults) {
        if (std::string failed = lan.fault(f.host, f.what); !failed.empty()) {
            rows.unmeasured(own, "the fault could not be set: " + failed);
            lan.heal_all();
            return;
        }
    }
    const std::string expected = shares_expected(s);
    std::vector<Timed> list;
    std::vector<Timed> space;
    std::string failure;
    for (int r = 0; r < runs && failure.empty(); ++r) {
        list_and_space(binary, env, mount_namespace, list, space, failure);
    }
    if (failure.empty()) {
        judge(rows, own[0], list, expected);
        judge(rows, own[1], space, expected);
    } else {
        rows.unmeasured({own[0], own[1]}, failure);
    }
    std::vector<std::unique_ptr<ToolRun>> stuck;
    rows.reference(own[2], tool_row("df", dirs, mount_namespace, stuck));
    if (access("/usr/bin/duf", X_OK) == 0) {
        rows.reference(own[3], tool_row("duf", dirs, mount_namespace, stuck));
    } else {
        rows.unmeasured(own[3], "duf is not installed (Debian package duf)");
    }
    lan.heal_all();
    for (auto& t : stuck) {
        t->reap();
    }
}

// Seconds a delayed share is given to answer again before its runs.
constexpr int settle_tries = 30;

// The slowest of `stat -f` of each of `dirs`, all started at once; nothing when one failed.
std::optional<double> slowest_stat(const std::vector<std::string>& dirs, int mount_namespace) {
    std::vector<std::unique_ptr<ToolRun>> started;
    for (const std::string& dir : dirs) {
        started.push_back(std::make_unique<ToolRun>(std::vector<std::string>{"stat", "-f", dir},
                                                    mount_namespace));
    }
    double slowest = 0;
    for (auto& run : started) {
        auto ended = run->wait(screen_timeout_s);
        if (!ended || ended->status != 0) {
            return std::nullopt;
        }
        slowest = std::max(slowest, ended->ms);
    }
    return slowest;
}

// `voltab --list` in the namespace, process start to end; nothing when it failed.
std::optional<double> list_command(const std::string& binary, const std::vector<std::string>& env,
                                   int mount_namespace) {
    std::vector<std::string> all = voltab::bench::environment_without_settings();
    all.insert(all.end(), env.begin(), env.end());
    ToolRun run({binary, "--list"}, mount_namespace, all);
    auto ended = run.wait(screen_timeout_s);
    if (!ended || ended->status != 0) {
        return std::nullopt;
    }
    return ended->ms;
}

void delayed_rows(FigureRows& rows, const std::string& binary, Lan& lan, const Delayed& d,
                  const std::vector<std::string>& env, int mount_namespace) {
    const std::vector<Figure> own = d.all();
    for (LanHost host : {LanHost::ssh, LanHost::dav}) {
        if (std::string failed = lan.fault(host, {"delay", std::to_string(d.ms), "0"});
            !failed.empty()) {
            rows.unmeasured(own, "the delay could not be set: " + failed);
            lan.heal_all();
            return;
        }
    }
    const std::vector<std::string> delayed{lan.mount(LanHost::ssh).string(),
                                           lan.mount(LanHost::dav).string()};
    // A share healed from the partition before may take a while to answer again (sshfs
    // reconnects): the runs start once both answer.
    for (int tries = 0; tries < settle_tries && !slowest_stat(delayed, mount_namespace); ++tries) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::vector<double> stat;
    std::vector<Timed> list;
    std::vector<Timed> space;
    std::vector<double> command;
    std::string failure;
    for (int r = 0; r < delayed_runs && failure.empty(); ++r) {
        if (auto ms = slowest_stat(delayed, mount_namespace)) {
            stat.push_back(*ms);
        } else {
            failure = "`stat -f` of a delayed share failed";
        }
        list_and_space(binary, env, mount_namespace, list, space, failure);
        if (auto ms = list_command(binary, env, mount_namespace)) {
            command.push_back(*ms);
        } else if (failure.empty()) {
            failure = "`voltab --list` failed or took longer than 15 s";
        }
    }
    lan.heal_all();
    if (!failure.empty()) {
        rows.unmeasured(own, failure);
        return;
    }
    const double limit = median(stat);
    rows.reference(own[0], ms_text(limit));
    // "204.2 ms, 1.00 x 205.2 ms", then what the runs showed, if they show anything.
    auto judged = [&](const Figure& figure, double m, const std::string& shown, bool right) {
        char text[160];
        std::snprintf(text, sizeof text, "%.1f ms, %.2f x %.1f ms%s", m, m / limit, limit,
                      shown.c_str());
        rows.judged(figure, text, right && round_trip_limit.met(m / limit));
    };
    for (const auto& [figure, timed] : {std::pair{&own[1], &list}, std::pair{&own[2], &space}}) {
        const Outcome r = outcome_of(*timed, "M: N: O:");
        judged(*figure, r.median, " (" + r.text + ")", r.right);
    }
    judged(own[3], median(command), "", true);
}

void cold_smb_row(FigureRows& rows, Lan& lan) {
    if (std::string failed = lan.fault(LanHost::smb, {"delay", "250", "0"}); !failed.empty()) {
        rows.unmeasured(cold_smb_figure, "the delay could not be set: " + failed);
        return;
    }
    ToolRun stat({"stat", "-f", lan.mount(LanHost::smb).string()});
    if (auto ended = stat.wait(screen_timeout_s)) {
        rows.reference(cold_smb_figure, ms_text(ended->ms));
    } else {
        rows.reference(cold_smb_figure, "no answer within 15 s");
    }
    lan.heal_all();
    stat.reap();
}

}  // namespace

int main(int argc, char** argv) {
    if (voltab::bench::list_requested(argc, argv)) {
        return voltab::bench::list_figures(figures());
    }
    FigureRows rows;
    std::string binary =
        fs::absolute(argc > 1 ? fs::path(argv[1])
                              : fs::read_symlink("/proc/self/exe").parent_path() / "voltab")
            .string();
    std::string why = Lan::unavailable();
    if (why.empty() && access(binary.c_str(), X_OK) != 0) {
        why = "no program at " + binary;
    }
    if (!why.empty()) {
        rows.unmeasured(figures(), why);
        return rows.exit_status();
    }
    signal(SIGPIPE, SIG_IGN);
    std::string pattern = (fs::temp_directory_path() / "voltab-lan-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        rows.unmeasured(figures(), std::string("no temporary directory: ") + std::strerror(errno));
        return rows.exit_status();
    }
    const fs::path root = pattern;
    {
        Lan lan("vb");
        if (!lan.ok()) {
            rows.unmeasured(figures(), lan.error());
        } else {
            // First, while no call has yet reached the SMB server.
            cold_smb_row(rows, lan);
            const LocalDrives local(root / "local", 1);
            std::vector<std::string> dirs{local.dirs()[0].string()};
            std::string setting = local.setting();
            for (const Share& s : shares) {
                dirs.push_back(lan.mount(s.host).string());
                setting += std::string(";") + s.letter + "=" + dirs.back();
            }
            // A view of this machine's mount table whose only shares are the LAN's: duf asks
            // every mount, and a hung one elsewhere would hang it. One that cannot be taken
            // away is left.
            const std::vector<std::string> keep(dirs.begin() + 1, dirs.end());
            voltab::bench::MountNamespace only([&] {
                voltab::harness::detach_shares_but(keep);
                return true;
            });
            if (only.fd() < 0) {
                for (const Scenario& s : scenarios()) {
                    rows.unmeasured({list_figure(s), space_figure(s), df_figure(s), duf_figure(s)},
                                    "no mount namespace of its own could be made");
                }
                for (const Delayed& d : delays) {
                    rows.unmeasured(d.all(), "no mount namespace of its own could be made");
                }
            } else {
                const std::vector<std::string> env{
                    setting, "VOLTAB_PACE=instant", "VOLTAB_SOUND=off",
                    "VOLTAB_DRIVE_TIMEOUT=" + std::to_string(deadline_s)};
                for (const Scenario& s : scenarios()) {
                    scenario_rows(rows, binary, lan, s, env, dirs, only.fd());
                }
                for (const Delayed& d : delays) {
                    delayed_rows(rows, binary, lan, d, env, only.fd());
                }
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return rows.exit_status();
}
