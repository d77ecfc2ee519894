// Faults that stack, as a LAN fails in practice: a share that hangs while one of our own
// helpers (or the spawner) is killed or stopped, a command's child stuck on a share that hangs
// when a signal asks the program to end, a hung share beside a slow one, the notes file on a
// share that stops answering. Each costs one deadline, ends nothing, leaves nothing of ours
// stopped, and the cwd file is written at the ending.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/share_drives.h"
#include "tests/e2e/tmux_session.h"
#include "tests/harness/wait_until.h"

namespace voltab::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 2s;
// What a killed process may take to go.
constexpr auto kill_limit = 10s;

// The processes the program has now: its spawner, and the helper processes of that spawner.
struct Ours {
    std::vector<pid_t> spawners;
    std::vector<pid_t> helpers;
};

Ours ours_of(pid_t program) {
    Ours out;
    const std::vector<ProcStat> all = all_processes();
    for (const ProcStat& p : all) {
        if (p.ppid == program && p.comm == "voltab-spawner") {
            out.spawners.push_back(p.pid);
        }
    }
    for (const ProcStat& p : all) {
        for (pid_t spawner : out.spawners) {
            if (p.ppid == spawner && p.comm == "voltab-host") {
                out.helpers.push_back(p.pid);
            }
        }
    }
    return out;
}

// The process is gone (or a zombie) within `limit`.
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    return harness::wait_until(limit, [&] { return !harness::process_alive(pid); });
}

class StackedFaults : public WithFuseShares {
  protected:
    // C:, the shares on D:, E: ..., then the tree's D:; the cwd file in the tree.
    PaneOptions with_shares(const FuseShares& shares) const {
        return e2e::with_shares(drives, shares, "2");
    }

    // The drive list or the space analysis from the menu with exactly the drives `listed`
    // ("C:", "E:"), in less than `allowed` (a deadline and the margin).
    static testing::AssertionResult report_within_a_deadline(
        TmuxSession& tmux, const std::string& key, const std::vector<std::string>& listed,
        const std::vector<std::string>& not_listed,
        std::chrono::steady_clock::duration allowed = deadline + margin) {
        const bool space = key == "s";
        const auto begin = std::chrono::steady_clock::now();
        tmux.keys({key});
        testing::AssertionResult shown = tmux.wait_for(
            space ? "the space analysis" : "the drive list", [&](const PaneScreen& s) {
                if (!s.shows(key_line_row, 1, space ? space_prompt : list_key_line)) {
                    return false;
                }
                for (const std::string& d : listed) {
                    if (s.row_starting((space ? " " : ">") + d) == 0 &&
                        s.row_starting(" " + d) == 0) {
                        return false;
                    }
                }
                return true;
            });
        if (!shown) {
            return shown;
        }
        const auto took = std::chrono::steady_clock::now() - begin;
        const PaneScreen& s = tmux.last_screen();
        for (const std::string& d : not_listed) {
            if (s.row_starting(" " + d) != 0 || s.row_starting(">" + d) != 0) {
                return testing::AssertionFailure() << d << " is listed\n" << s.dump();
            }
        }
        if (took > allowed) {
            return testing::AssertionFailure()
                   << "it took "
                   << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
                   << s.dump();
        }
        return testing::AssertionSuccess();
    }

    // Back to the menu (Space in the list, any key after the analysis), Esc and Y: the program
    // ends with status 0 and the cwd file names `where`.
    testing::AssertionResult ends_normally(TmuxSession& tmux, bool from_space_analysis,
                                           const std::filesystem::path& where) {
        tmux.keys({from_space_analysis ? "x" : "Space"});
        if (auto menu = in_main_menu(tmux); !menu) {
            return menu;
        }
        std::optional<Ending> ending = quit_from_menu(tmux);
        if (!ending) {
            return testing::AssertionFailure() << "no ending\n" << tmux.last_screen().dump();
        }
        if (ending->status != 0) {
            return testing::AssertionFailure() << "status " << ending->status;
        }
        if (std::filesystem::path(read_text_file(drives.cwd_file).value_or("")) != where) {
            return testing::AssertionFailure()
                   << "the cwd file holds \"" << read_text_file(drives.cwd_file).value_or("")
                   << "\"";
        }
        return testing::AssertionSuccess();
    }

    DriveTree drives;
};

// A helper killed while its call on a hung share is stuck: its process stays a zombie whose
// stuck thread holds every drive's socket, so only its process says it is dead. With the
// spawner killed before it, the spawner is replaced too. Either way the next list and space
// analysis come within a deadline with the healthy drives, and the ending is normal.
class KilledHelper : public StackedFaults, public testing::WithParamInterface<bool> {};

TEST_P(KilledHelper, TheDrivesAnswerAgainWithinADeadline) {
    const bool spawner_first = GetParam();
    FuseShares shares({"ok", "slow"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    TmuxSession tmux(with_shares(shares));
    ASSERT_TRUE(in_main_menu(tmux));
    std::optional<pid_t> program = tmux.program_pid();
    ASSERT_TRUE(program);
    Ours before = ours_of(*program);
    ASSERT_EQ(before.spawners.size(), 1u);
    ASSERT_FALSE(before.helpers.empty());

    shares.fail(0, "hang");  // D: hangs after start-up
    ASSERT_TRUE(report_within_a_deadline(tmux, "s", {"C:", "E:", "F:"}, {"D:"}));
    tmux.keys({"x"});
    ASSERT_TRUE(in_main_menu(tmux));
    if (spawner_first) {
        ASSERT_EQ(::kill(before.spawners.front(), SIGKILL), 0);
        ASSERT_TRUE(gone_within(before.spawners.front(), kill_limit));
    }
    for (pid_t helper : before.helpers) {
        ASSERT_EQ(::kill(helper, SIGKILL), 0);  // its thread on D: stays stuck in the kernel
    }
    for (pid_t helper : before.helpers) {
        ASSERT_TRUE(gone_within(helper, kill_limit)) << helper;
    }

    ASSERT_TRUE(report_within_a_deadline(tmux, "Enter", {"C:", "E:", "F:"}, {"D:"}));
    tmux.keys({"Space"});
    ASSERT_TRUE(in_main_menu(tmux));
    ASSERT_TRUE(report_within_a_deadline(tmux, "s", {"C:", "E:", "F:"}, {"D:"}));
    Ours after = ours_of(*program);
    ASSERT_EQ(after.spawners.size(), 1u);
    if (spawner_first) {
        EXPECT_NE(after.spawners, before.spawners) << "the killed spawner is still ours";
    }
    EXPECT_TRUE(ends_normally(tmux, true, drives.util));
}

INSTANTIATE_TEST_SUITE_P(HelperAlone_SpawnerFirst, KilledHelper, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "SpawnerFirst" : "HelperAlone";
                         });

// A helper stopped while the menu waits: it is killed and replaced at the next list, which
// comes within a deadline; nothing of ours is left stopped at the end.
TEST_F(StackedFaults, AStoppedHelperIsReplacedAndNotLeftStopped) {
    FuseShares shares({"ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    TmuxSession tmux(with_shares(shares));
    ASSERT_TRUE(in_main_menu(tmux));
    std::optional<pid_t> program = tmux.program_pid();
    ASSERT_TRUE(program);
    const Ours before = ours_of(*program);
    ASSERT_FALSE(before.helpers.empty());
    for (pid_t helper : before.helpers) {
        ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    }
    ASSERT_TRUE(report_within_a_deadline(tmux, "Enter", {"C:", "D:", "E:"}, {}));
    EXPECT_TRUE(ends_normally(tmux, false, drives.util));
    for (pid_t helper : before.helpers) {
        std::optional<ProcStat> stat = proc_stat(helper);
        EXPECT_TRUE(!stat || stat->state != 'T') << helper << " was left stopped";
    }
}

// A command's child lists its directory on a share that then hangs: a terminating signal goes
// on to it and the program is gone within a deadline, the terminal given back and the cwd
// file written, though the child's own command stays stuck in the kernel.
class SignalDuringACommand : public StackedFaults, public testing::WithParamInterface<int> {};

TEST_P(SignalDuringACommand, EndsTheProgramWithinADeadline) {
    FuseShares shares({"ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    const std::filesystem::path script = drives.scratch.path() / "lister";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nwhile true; do ls > /dev/null; sleep 0.1; done\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    PaneOptions o = with_shares(shares);
    o.env["VOLTAB_COMMANDS"] = "NET=" + script.string();
    o.cwd = shares.mount(0);  // DOS starts on D:, the share
    TmuxSession tmux(o);
    ASSERT_TRUE(in_main_menu(tmux));
    std::optional<pid_t> program = tmux.program_pid();
    ASSERT_TRUE(program);
    tmux.keys({"n"});
    const auto started_until = std::chrono::steady_clock::now() + 10s;
    bool running = false;
    while (!running && std::chrono::steady_clock::now() < started_until) {
        for (const ProcStat& p : all_processes()) {
            running = running || (p.ppid == *program && p.comm == "lister");
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(running) << "the command did not start\n" << tmux.last_screen().dump();
    const size_t held = shares.held(0);
    shares.fail(0, "hang");
    ASSERT_TRUE(shares.wait_held(0, held)) << "no listing stuck on the share";

    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(*program, GetParam()), 0);
    while (harness::process_alive(*program) && std::chrono::steady_clock::now() < begin + 10s) {
        std::this_thread::sleep_for(20ms);
    }
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_FALSE(harness::process_alive(*program)) << "the program is still there";
    EXPECT_LT(took, deadline + margin);
    EXPECT_EQ(std::filesystem::path(read_text_file(drives.cwd_file).value_or("")), shares.mount(0));
    for (const ProcStat& p : all_processes()) {
        if (p.comm.starts_with("voltab")) {
            EXPECT_NE(p.state, 'T') << p.pid << " (" << p.comm << ") is left stopped";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TermAndHup, SignalDuringACommand, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& param) {
                             return param.param == SIGTERM ? "Sigterm" : "Sighup";
                         });

// A hung share and one whose free space takes longer than the margin, in either letter order:
// --list and the first space analysis after the share began hanging cost one deadline, not the
// deadline and the slow share's time again.
class HungBesideSlow : public StackedFaults, public testing::WithParamInterface<bool> {};

TEST_P(HungBesideSlow, CostsOneDeadline) {
    constexpr auto long_deadline = 4s;
    const std::string slow = "slow:2.5";  // seconds for its free space, more than the margin
    const bool hung_first = GetParam();
    FuseShares shares(hung_first ? std::vector<std::string>{"ok", slow}
                                 : std::vector<std::string>{slow, "ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    const size_t hung = hung_first ? 0 : 1;
    const std::string hung_drive = hung_first ? "D:" : "E:";
    const std::string slow_drive = hung_first ? "E:" : "D:";
    PaneOptions o = e2e::with_shares(drives, shares, "4");
    TmuxSession tmux(o);
    ASSERT_TRUE(in_main_menu(tmux));
    shares.fail(hung, "hang");
    EXPECT_TRUE(report_within_a_deadline(tmux, "s", {"C:", slow_drive, "F:"}, {hung_drive},
                                         long_deadline + margin));

    const std::vector<std::string> env = program_environment(o);
    ProcessResult list = run_process({program_path(), "--list"}, env);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_LT(list.ms, ms_of(long_deadline + margin)) << list.out;
    EXPECT_NE(list.out.find(hung_drive + "     " + shares.mount(hung).string()), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("not ready"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("4,096,000"), std::string::npos) << "the slow share's size\n"
                                                             << list.out;
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, HungBesideSlow, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "HungFirst" : "SlowFirst";
                         });

// A client that answers the root's attributes and space from its caches while its listing
// reaches the dead server: the share is not ready.
TEST_F(StackedFaults, AShareWhoseListingHangsIsNotReady) {
    FuseShares shares({"ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    shares.fail(0, "hang-listing");
    PaneOptions o = with_shares(shares);
    const std::vector<std::string> env = program_environment(o);
    ProcessResult list = run_process({program_path(), "--list"}, env);
    EXPECT_EQ(list.status, 0) << list.err;
    const size_t line = list.out.find("D:     " + shares.mount(0).string());
    ASSERT_NE(line, std::string::npos) << list.out;
    EXPECT_NE(list.out.substr(line, list.out.find('\n', line) - line).find("not ready"),
              std::string::npos)
        << list.out;
}

// The notes file on a share (a path field of 'PATH D:'): while the share answers, its notes are
// the list's; once it stops answering, the list comes within a deadline with the notes as last
// read and a line that says so, and the ending is normal, its advice naming the share as one
// that does not answer.
TEST_F(StackedFaults, NotesOnAShareThatStopsAnsweringAreTheLastRead) {
    FuseShares shares({"ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    const std::filesystem::path program =
        program_with_path_field(drives.scratch.make_dir("bin"), "PATH D:");
    ASSERT_FALSE(program.empty());
    PaneOptions o = with_shares(shares);
    o.program = program.string();
    TmuxSession tmux(o);
    ASSERT_TRUE(in_main_menu(tmux));
    auto with_shared_notes = [](const PaneScreen& s) {
        return s.row_containing("Shared note C") != 0 && s.row_containing("Shared note E") != 0;
    };
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("the list with the share's notes", with_shared_notes));
    tmux.keys({"Space"});
    ASSERT_TRUE(in_main_menu(tmux));

    shares.fail(0, "hang");
    const auto begin = std::chrono::steady_clock::now();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("the list with the notes as last read", [&](const PaneScreen& s) {
        return with_shared_notes(s) && s.row_starting(" D:") == 0 &&
               s.row_containing(
                   "VOLTAB.DAT cannot be read: drive D: is not ready; the notes "
                   "are as last read.") != 0 &&
               s.shows(key_line_row, 1, list_key_line);
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, deadline + margin);
    tmux.keys({"Space"});
    ASSERT_TRUE(in_main_menu(tmux));
    const auto ending_begun = std::chrono::steady_clock::now();  // the question comes at once
    std::optional<Ending> ending = quit_from_menu(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - ending_begun, margin) << "no second deadline";
    const PaneScreen& s = tmux.last_screen();
    EXPECT_NE(s.row_containing("drive D: does not answer (a share out of reach"), 0) << s.dump();
    EXPECT_EQ(s.row_containing("make its directory"), 0) << s.dump();
}

}  // namespace
}  // namespace voltab::e2e
