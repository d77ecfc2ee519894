// The real program among shares that hang or answer slowly (the FUSE fixture), on a
// pseudo-terminal: the drive list with k hung shares among 24 letters, at once and after a
// deadline in the menu; the space analysis of three shares that take a second each; the way
// from "Y" to the end with a call still stuck; the start-up with a hung and a slow share in
// the mount table; df over the same directories as the space analysis, one share hung; and
// `voltab --list` from its start to its end with k hung shares among the 24 letters.
//
// Usage: share_bench [path of voltab]   (default: voltab beside this benchmark)
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/figure_row.h"
#include "bench/local_drives.h"
#include "bench/mount_namespace.h"
#include "bench/pty_child.h"
#include "bench/tool_run.h"
#include "tests/harness/fuse_share.h"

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
using namespace std::chrono_literals;

constexpr int deadline_s = 2;
constexpr double screen_timeout_s = 15.0;
constexpr std::chrono::milliseconds mount_wait{30000};
constexpr double df_limit_s = 10.0;
constexpr int startup_runs = 41;
constexpr int hung_counts[] = {0, 1, 4, 23};
constexpr int hung_after_wait = 4;
constexpr auto startup_calls_back = std::chrono::milliseconds(300);

constexpr Limit list_limit = Limit::at_most(deadline_s * 1000.0 + 100.0, "ms");
constexpr Limit after_wait_limit = Limit::below(100, "ms");
constexpr Limit slow_limit = Limit::below(1200, "ms");
constexpr Limit ending_limit = Limit::below(100, "ms");
constexpr Limit startup_limit = Limit::at_most(10, "% slower than without");

constexpr const char* banner_text = "VOLTAB v3.0";
constexpr const char* last_menu_text = "bort";  // the rest of " Abort ", the last item drawn
constexpr const char* list_text = "F10=Exit";   // the drive list's key line
constexpr const char* prompt_text = "Press any key to continue";
constexpr const char* exit_question = "Quit (Y/N)";
constexpr int key_line_row = 25;
constexpr int letter_count = 24;  // C: to Z:

Figure list_figure(int hung) {
    return {"drive list from D in the main menu, " + std::to_string(hung) +
                " of the 24 letters on hung shares (deadline " + std::to_string(deadline_s) + " s)",
            list_limit.text()};
}

Figure list_command_figure(int hung) {
    return {"`voltab --list`, process start to its end, " + std::to_string(hung) +
                " of the 24 letters on hung shares (deadline " + std::to_string(deadline_s) + " s)",
            list_limit.text()};
}

constexpr double after_deadline_s = deadline_s + 0.1;  // the calls out of the first scan time out

Figure after_wait() {
    char name[128];
    std::snprintf(name, sizeof name,
                  "the same with %d hung shares, after a deadline (%g s) in the main menu",
                  hung_after_wait, after_deadline_s);
    return {name, after_wait_limit.text()};
}
const Figure after_wait_figure = after_wait();
const Figure slow_figure{
    "space analysis (S to its prompt) of C: and 3 shares whose space takes 1 s each, after a "
    "deadline in the main menu",
    slow_limit.text()};
Figure mixed_figure(const char* what) {
    return {std::string(what) +
                " after two shares died while the menu waited, one hung whole, one only in its "
                "free space (deadline " +
                std::to_string(deadline_s) + " s)",
            list_limit.text()};
}
const Figure mixed_list_figure = mixed_figure("drive list from D in the main menu");
const Figure mixed_space_figure = mixed_figure("space analysis (S to its prompt)");
const Figure ending_figure{"from \"Y\" to the program's end, a call on a hung share stuck",
                           ending_limit.text()};
const Figure startup_figure{
    "start-up to the first screen, drives from the mount table, with a hung and a slow share "
    "mounted vs without (median of " +
        std::to_string(startup_runs) + " each, in turn)",
    startup_limit.text()};
const Figure ours_with_hung_figure{
    "space analysis of 24 drives, one a hung share (S to the prompt): typed as the menu comes / "
    "after a deadline in the menu",
    ""};
const Figure df_with_hung_figure{"`df` over the same 24 directories, one a hung share", ""};

// The figures measured among the shares mounted for them all.
std::vector<Figure> among_shares_figures() {
    std::vector<Figure> out;
    for (int hung : hung_counts) {
        out.push_back(list_figure(hung));
    }
    for (const Figure& f :
         {after_wait_figure, mixed_list_figure, mixed_space_figure, slow_figure, ending_figure}) {
        out.push_back(f);
    }
    for (int hung : hung_counts) {
        out.push_back(list_command_figure(hung));
    }
    out.push_back(ours_with_hung_figure);
    out.push_back(df_with_hung_figure);
    return out;
}

std::vector<Figure> figures() {
    std::vector<Figure> out{startup_figure};
    for (Figure& f : among_shares_figures()) {
        out.push_back(std::move(f));
    }
    return out;
}

// FUSE shares of the fixture, all in one mode; the servers killed first at the end, so that
// every stuck call comes back, then the mounts taken away.
class Shares {
  public:
    Shares(const fs::path& root, const std::string& mode, int count)
        : shares_(root, mode, std::vector<std::string>(size_t(count), mode), mount_wait) {}

    // Empty when nothing is left behind, else what is.
    std::string take_down() { return shares_.take_down(); }

    const std::string& error() const { return shares_.error(); }
    const fs::path& point(size_t i) const { return shares_[i].mount_point(); }
    // An ok share dies now: "hang" (every call), "hang-space" (its free space alone), or ""
    // (it answers again).
    void fail(size_t i, const std::string& how) { shares_[i].fail(how); }

  private:
    voltab::harness::FuseShares shares_;
};

// C: and the letters after it: the shares first, then local directories up to Z:.
std::vector<fs::path> letters(const LocalDrives& local, const std::vector<fs::path>& shares) {
    std::vector<fs::path> out{local.dirs()[0]};
    for (const fs::path& s : shares) {
        out.push_back(s);
    }
    for (size_t i = out.size(); i < local.dirs().size(); ++i) {
        out.push_back(local.dirs()[i]);
    }
    return out;
}

std::vector<std::string> settings(const std::vector<fs::path>& drives) {
    return {voltab::bench::drives_setting(drives), "VOLTAB_PACE=instant", "VOLTAB_SOUND=off",
            "VOLTAB_DRIVE_TIMEOUT=" + std::to_string(deadline_s)};
}

// From a key typed in the waiting main menu to `text` on row 25; nothing on a time-out.
// `in_menu` runs once the menu is there, before the wait.
std::optional<double> from_key(const std::string& binary, const std::vector<std::string>& env,
                               const std::string& key, const char* text, double wait_in_menu_s,
                               std::string& failure, const std::function<void()>& in_menu = {}) {
    Child child(binary, env);
    if (!child.ok() || !child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        failure = "the main screen did not appear within 15 s";
        return std::nullopt;
    }
    if (in_menu) {
        in_menu();
    }
    child.drain_for(wait_in_menu_s);
    auto start = Clock::now();
    child.send(key);
    if (!child.wait_for_row(key_line_row, text, screen_timeout_s)) {
        failure = std::string("\"") + text + "\" did not appear within 15 s";
        return std::nullopt;
    }
    return ms_since(start);
}

void list_figures(FigureRows& rows, const std::string& binary, const LocalDrives& local,
                  const Shares& hung) {
    for (int k : hung_counts) {
        std::vector<fs::path> shares;
        for (int i = 0; i < k; ++i) {
            shares.push_back(hung.point(size_t(i)));
        }
        std::string failure;
        auto ms = from_key(binary, settings(letters(local, shares)), "D", list_text, 0.05, failure);
        if (!ms) {
            rows.unmeasured(list_figure(k), failure);
            continue;
        }
        rows.judged(list_figure(k), ms_text(*ms), list_limit.met(*ms));
    }
    std::vector<fs::path> some;
    for (int i = 0; i < hung_after_wait; ++i) {
        some.push_back(hung.point(size_t(i)));
    }
    std::string failure;
    auto ms =
        from_key(binary, settings(letters(local, some)), "D", list_text, after_deadline_s, failure);
    if (!ms) {
        rows.unmeasured(after_wait_figure, failure);
        return;
    }
    rows.judged(after_wait_figure, ms_text(*ms), after_wait_limit.met(*ms));
}

// The look without the screen: each run is a new process, so each meets the hung shares
// afresh and pays the deadline once.
void list_command_figures(FigureRows& rows, const std::string& binary, const LocalDrives& local,
                          const Shares& hung) {
    for (int k : hung_counts) {
        std::vector<fs::path> shares;
        for (int i = 0; i < k; ++i) {
            shares.push_back(hung.point(size_t(i)));
        }
        std::vector<std::string> args{"env"};
        for (const std::string& s : settings(letters(local, shares))) {
            args.push_back(s);
        }
        args.push_back(binary);
        args.push_back("--list");
        ToolRun run(args);
        std::optional<ToolRun::Ended> ended = run.wait(screen_timeout_s);
        if (!ended || ended->status != 0) {
            rows.unmeasured(list_command_figure(k),
                            ended ? "it ended with status " + std::to_string(ended->status)
                                  : "it did not end within 15 s");
            continue;
        }
        rows.judged(list_command_figure(k), ms_text(ended->ms), list_limit.met(ended->ms));
    }
}

void slow_figures(FigureRows& rows, const std::string& binary, const LocalDrives& local,
                  const Shares& slow) {
    std::string failure;
    auto ms =
        from_key(binary, settings(letters(local, {slow.point(0), slow.point(1), slow.point(2)})),
                 "S", prompt_text, after_deadline_s, failure);
    if (!ms) {
        rows.unmeasured(slow_figure, failure);
        return;
    }
    rows.judged(slow_figure, ms_text(*ms), slow_limit.met(*ms));
}

// Two ok shares that die while the menu waits, each its own way; healthy again after.
void mixed_figures(FigureRows& rows, const std::string& binary, const LocalDrives& local,
                   Shares& ok) {
    const std::pair<const Figure*, std::pair<const char*, const char*>> runs[] = {
        {&mixed_list_figure, {"D", list_text}}, {&mixed_space_figure, {"S", prompt_text}}};
    for (const auto& [figure, how] : runs) {
        std::string failure;
        auto ms = from_key(binary, settings(letters(local, {ok.point(0), ok.point(1)})), how.first,
                           how.second, after_deadline_s, failure, [&] {
                               // The start-up's calls come back first: the shares die later.
                               std::this_thread::sleep_for(startup_calls_back);
                               ok.fail(0, "hang");
                               ok.fail(1, "hang-space");
                           });
        // The shares answer again (the stuck calls come back too), so that the next run starts
        // with healthy shares.
        ok.fail(0, "");
        ok.fail(1, "");
        if (!ms) {
            rows.unmeasured(*figure, failure);
            continue;
        }
        rows.judged(*figure, ms_text(*ms), list_limit.met(*ms));
    }
}

void ending_figures(FigureRows& rows, const std::string& binary, const LocalDrives& local,
                    const Shares& hung) {
    auto unmeasured = [&](const std::string& why) { rows.unmeasured(ending_figure, why); };
    Child child(binary, settings(letters(local, {hung.point(0)})));
    if (!child.ok() || !child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        return unmeasured("the main screen did not appear within 15 s");
    }
    child.drain_for(0.05);
    child.send("D");  // the scan leaves a call stuck on D:
    if (!child.wait_for_row(key_line_row, list_text, screen_timeout_s)) {
        return unmeasured("the drive list did not appear within 15 s");
    }
    size_t before = child.output().size();
    child.send(" ");
    if (!child.wait_for_after(before, {last_menu_text}, screen_timeout_s)) {
        return unmeasured("the main menu did not come back within 15 s");
    }
    child.drain_for(0.05);
    before = child.output().size();
    child.send("\x1b");
    if (!child.wait_for_after(before, {exit_question}, screen_timeout_s)) {
        return unmeasured("the exit request did not appear within 15 s");
    }
    auto start = Clock::now();
    child.send("Y");
    auto status = child.wait_exit(screen_timeout_s);
    double ms = ms_since(start);
    if (!status) {
        return unmeasured("the program did not end within 15 s");
    }
    rows.judged(ending_figure, ms_text(ms) + " (exit status " + std::to_string(*status) + ")",
                ending_limit.met(ms));
}

// The start-up to the first screen with the drive table from the mount table (VOLTAB_DRIVES
// unset), in `mount_namespace`; nothing when no first screen came.
std::optional<double> startup_from_mount_table(const std::string& binary, int mount_namespace) {
    Child child(binary, {"VOLTAB_PACE=instant", "VOLTAB_SOUND=off"}, mount_namespace);
    if (!child.ok() || !child.wait_for({banner_text, last_menu_text}, screen_timeout_s)) {
        return std::nullopt;
    }
    return ms_since(child.started());
}

// The two views of the mount table in turn, run for run, so that the machine's moods fall on
// both alike: ours with the shares, and a namespace's without them. Both enter a namespace
// before the program starts, so that neither pays for that alone.
void startup_figures(FigureRows& rows, const std::string& binary, const fs::path& root) {
    auto unmeasured = [&](const std::string& why) { rows.unmeasured(startup_figure, why); };
    Shares hung(root / "m-hang", "hang", 1);
    Shares slow(root / "m-slow", "slow", 1);
    if (!hung.error().empty() || !slow.error().empty()) {
        return unmeasured(hung.error().empty() ? slow.error() : hung.error());
    }
    // A view of this machine's mount table without the two shares.
    voltab::bench::MountNamespace without_shares([&] {
        return umount2(hung.point(0).c_str(), MNT_DETACH) == 0 &&
               umount2(slow.point(0).c_str(), MNT_DETACH) == 0;
    });
    int ours = open("/proc/self/ns/mnt", O_RDONLY);
    if (without_shares.fd() < 0 || ours < 0) {
        if (ours >= 0) {
            close(ours);
        }
        return unmeasured("no mount namespace without the shares could be made");
    }
    std::vector<double> with;
    std::vector<double> without;
    for (int r = 0; r < startup_runs; ++r) {
        auto w = startup_from_mount_table(binary, ours);
        auto wo = startup_from_mount_table(binary, without_shares.fd());
        if (!w || !wo) {
            close(ours);
            return unmeasured("no first screen within 15 s");
        }
        with.push_back(*w);
        without.push_back(*wo);
    }
    close(ours);
    const double m_with = median(with);
    const double m_without = median(without);
    const double change = (m_with - m_without) / m_without * 100.0;
    char text[128];
    std::snprintf(text, sizeof text, "with %.2f ms, without %.2f ms (%+.1f %%)", m_with, m_without,
                  change);
    rows.judged(startup_figure, text, startup_limit.met(change));
}

void df_figures(FigureRows& rows, const std::string& binary, const LocalDrives& local,
                Shares& hung) {
    std::vector<fs::path> drives = letters(local, {hung.point(0)});
    std::string failure;
    auto at_once = from_key(binary, settings(drives), "S", prompt_text, 0.05, failure);
    auto later = from_key(binary, settings(drives), "S", prompt_text, after_deadline_s, failure);
    if (at_once && later) {
        rows.reference(ours_with_hung_figure, ms_text(*at_once) + " / " + ms_text(*later));
    } else {
        rows.unmeasured(ours_with_hung_figure, failure);
    }

    // df over the same directories: it asks the hung share in its own process, and waits.
    std::vector<std::string> args{"df"};
    for (const fs::path& d : drives) {
        args.push_back(d.string());
    }
    ToolRun df(args);
    if (!df.started()) {
        rows.unmeasured(df_with_hung_figure, "df could not be started");
        return;
    }
    if (std::optional<ToolRun::Ended> ended = df.wait(df_limit_s)) {
        rows.reference(df_with_hung_figure,
                       ms_text(ended->ms) + " (exit status " + std::to_string(ended->status) + ")");
        return;
    }
    rows.reference(df_with_hung_figure, "did not finish within 10 s (stopped)");
    // The killed df goes once the share lets its call go.
    if (std::string left = hung.take_down(); !left.empty()) {
        std::fprintf(stderr, "share_bench: %s\n", left.c_str());
    }
    df.reap();
}

}  // namespace

int main(int argc, char** argv) {
    if (voltab::bench::list_requested(argc, argv)) {
        return voltab::bench::list_figures(figures());
    }
    FigureRows rows;
    // Absolute: entering a mount namespace leaves the working directory behind.
    std::string binary =
        fs::absolute(argc > 1 ? fs::path(argv[1])
                              : fs::read_symlink("/proc/self/exe").parent_path() / "voltab")
            .string();
    std::string why;
    if (access(binary.c_str(), X_OK) != 0) {
        why = "no program at " + binary;
    } else {
        why = voltab::harness::FuseShare::unavailable();
    }
    if (!why.empty()) {
        rows.unmeasured(figures(), why);
        return rows.exit_status();
    }
    signal(SIGPIPE, SIG_IGN);
    std::string pattern = (fs::temp_directory_path() / "voltab-share-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        rows.unmeasured(figures(), std::string("no temporary directory: ") + std::strerror(errno));
        return rows.exit_status();
    }
    const fs::path root = pattern;
    {
        startup_figures(rows, binary, root);
        LocalDrives local(root / "local", letter_count);
        Shares hung(root / "hang", "hang", 23);
        Shares slow(root / "slow", "slow", 3);
        Shares ok(root / "ok", "ok", 2);
        std::string error = !hung.error().empty()   ? hung.error()
                            : !slow.error().empty() ? slow.error()
                                                    : ok.error();
        if (!error.empty()) {
            rows.unmeasured(among_shares_figures(), error);
        } else {
            list_figures(rows, binary, local, hung);
            mixed_figures(rows, binary, local, ok);
            slow_figures(rows, binary, local, slow);
            ending_figures(rows, binary, local, hung);
            list_command_figures(rows, binary, local, hung);
            df_figures(rows, binary, local, hung);  // takes the hung shares down at its end
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return rows.exit_status();
}
