// The built program among shares that hang or answer slowly (FUSE): the drive list without
// the dead ones, a second scan that no stuck call holds up, the ending while calls are stuck,
// a signal during a stuck call, the space analysis of slow shares, and an Esc typed while a
// slow share keeps the analysis waiting.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/share_drives.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

using namespace std::chrono_literals;

const std::string abort_notice =
    " User Abort!             Press any key to continue                           ";

class DeadShares : public WithFuseShares {
  protected:
    // The list of C: and the local drive after `shares` shares, none of them listed.
    static bool list_without_shares(const PaneScreen& s, size_t shares) {
        const std::string local = std::string(1, char('D' + shares)) + ":\\";
        return s.shows(key_line_row, 1, list_key_line) && s.shows(first_list_row, 1, ">C:\\") &&
               s.shows(first_list_row + 1, 2, local) && s.line(first_list_row + 2).empty();
    }

    // Enter in the main menu, and the list without any of `shares` shares.
    static testing::AssertionResult list_shown(TmuxSession& tmux, size_t shares,
                                               const std::string& what) {
        tmux.keys({"Enter"});
        return tmux.wait_for(
            what, [shares](const PaneScreen& s) { return list_without_shares(s, shares); });
    }

    DriveTree drives;
};

TEST_F(DeadShares, TheListLeavesHungSharesOutAndTheNextScanIsNotHeldUp) {
    FuseShares shares({"hang", "hang", "hang", "hang"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    TmuxSession tmux(with_shares(drives, shares, "1"));
    ASSERT_TRUE(in_main_menu(tmux));
    ASSERT_TRUE(list_shown(tmux, 4, "the list of C: and H: alone"));
    // The calls on the four shares are still stuck: the next scan answers for them at once.
    tmux.keys({"Space"});
    ASSERT_TRUE(in_main_menu(tmux));
    EXPECT_TRUE(list_shown(tmux, 4, "the same list again"));
}

TEST_F(DeadShares, TheProgramEndsAtOnceWhileItsCallsAreStuck) {
    FuseShares shares({"hang"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    TmuxSession tmux(with_shares(drives, shares, "1"));
    ASSERT_TRUE(in_main_menu(tmux));
    ASSERT_TRUE(list_shown(tmux, 1, "the list without the share"));
    tmux.keys({"Space"});
    ASSERT_TRUE(in_main_menu(tmux));
    // The share still hangs: the pane's shell has its prompt back and runs its next command.
    auto ending = quit_from_menu(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_TRUE(ending->tty_sane);
}

TEST_F(DeadShares, ASignalDuringAStuckCallEndsTheProgramBeforeTheDeadline) {
    FuseShares shares({"hang"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    // A deadline far beyond the wait below: the end cannot come from it.
    TmuxSession tmux(with_shares(drives, shares, "60"));
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("the scan waiting on D:", [](const PaneScreen& s) {
        return s.shows(first_list_row, 1, " C:\\") && s.line(first_list_row + 1).empty();
    }));
    auto pid = tmux.program_pid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(kill(*pid, SIGTERM), 0);
    auto ending = tmux.wait_for_ending(15s);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 128 + SIGTERM);
    EXPECT_TRUE(ending->tty_sane);
}

// The window made small and large again while the scan waits on a share that has just hung:
// the size message comes at once, and once the window is large again the screen is whole
// (the header, the list, the whole key line), as a resize while the list waits for a key
// makes it.
TEST_F(DeadShares, AResizeDuringAStuckCallLeavesTheWholeScreen) {
    FuseShares shares({"ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    constexpr auto deadline = 3s;
    TmuxSession tmux(with_shares(drives, shares, "3"));
    ASSERT_TRUE(in_main_menu(tmux));
    const PaneScreen menu = tmux.last_screen();
    ASSERT_TRUE(shares.wait_answered(0, "statfs")) << "the start-up's calls on D: are still out";
    shares.fail(0, "hang");
    // What the drives said at start-up is older than a deadline by now: the scan asks D:.
    std::this_thread::sleep_for(deadline + 200ms);
    const auto entered = std::chrono::steady_clock::now();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("the scan waiting on D:", [](const PaneScreen& s) {
        return s.shows(first_list_row, 1, " C:\\") && s.line(first_list_row + 1).empty();
    }));
    // Both resizes within the deadline, while D:'s call is still out.
    tmux.resize(40, 10);
    EXPECT_TRUE(tmux.wait_for("the size message during the stuck call", [](const PaneScreen& s) {
        return s.row_containing("This one is 40 x 10.") != 0;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - entered, deadline)
        << "the size message waited for D:'s deadline";
    tmux.resize(80, 25);
    auto whole_list = [&](const PaneScreen& s) {
        return list_without_shares(s, 1) && s.text(banner_row) == menu.text(banner_row) &&
               s.text(title_row) == menu.text(title_row);
    };
    ASSERT_TRUE(tmux.wait_for("the whole list once the deadline has passed", whole_list));
    const PaneScreen after = tmux.last_screen();
    // The same resize while the list waits for a key: the screen as it must be, every row.
    tmux.resize(40, 10);
    ASSERT_TRUE(tmux.wait_for("the size message over the list", [](const PaneScreen& s) {
        return s.row_containing("This one is 40 x 10.") != 0;
    }));
    tmux.resize(80, 25);
    ASSERT_TRUE(tmux.wait_for("the list again", whole_list));
    EXPECT_TRUE(after == tmux.last_screen()) << after.dump() << "\n" << tmux.last_screen().dump();
}

// The line of the space analysis for a share of the fixture: 400 of 1000 blocks of 4096
// bytes free.
bool share_listed(const PaneScreen& s, char letter) {
    return s.row_starting(std::string(" ") + letter + ":     1,638,400       4,096,000") != 0;
}

TEST_F(DeadShares, TheSpaceAnalysisOfSlowSharesListsEachOne) {
    FuseShares shares({"slow", "slow", "slow"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    TmuxSession tmux(with_shares(drives, shares, "2"));
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"s"});
    EXPECT_TRUE(tmux.wait_for("the table with D:, E: and F:", [](const PaneScreen& s) {
        return s.shows(key_line_row, 1, space_prompt) && share_listed(s, 'D') &&
               share_listed(s, 'E') && share_listed(s, 'F') && s.row_starting(" G:") != 0;
    }));
}

TEST_F(DeadShares, AnEscTypedDuringASlowCallStopsTheAnalysisBeforeTheNextDrive) {
    FuseShares shares({"slow", "slow"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    // The shares take 1 s to give their space; a deadline of 1.5 s leaves room for that.
    TmuxSession tmux(with_shares(drives, shares, "1.5"));
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("the list", [](const PaneScreen& s) {
        return s.shows(key_line_row, 1, list_key_line) && s.shows(first_list_row + 2, 2, "E:\\");
    }));
    // F2 is a pass of its own: the analysis asks the drives again, and D: keeps it waiting for
    // a second. (Its lines, " C: " and figures, are written over the list's, " C:\".)
    tmux.keys({"F2"});
    ASSERT_TRUE(tmux.wait_for("C:'s line, the analysis waiting on D:", [](const PaneScreen& s) {
        return s.row_starting(" C: ") != 0 && s.row_starting(" D: ") == 0;
    }));
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for("the user-abort notice",
                              [](const PaneScreen& s) { return s.shows(25, 1, abort_notice); }));
    const PaneScreen& s = tmux.last_screen();
    EXPECT_TRUE(share_listed(s, 'D')) << "D:'s call was under way and finishes\n" << s.dump();
    EXPECT_EQ(s.row_starting(" E: "), 0) << "E: is never asked\n" << s.dump();
}

TEST_F(DeadShares, NoChildOfTheProgramIsLeftAZombie) {
    FuseShares shares({"hang"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    TmuxSession tmux(with_shares(drives, shares, "1"));
    ASSERT_TRUE(in_main_menu(tmux));
    ASSERT_TRUE(list_shown(tmux, 1, "the list without the share"));
    auto pid = tmux.program_pid();
    ASSERT_TRUE(pid);
    for (const ProcStat& p : all_processes()) {
        if (p.ppid == *pid) {
            EXPECT_NE(p.state, 'Z') << p.pid << " (" << p.comm << ") is a zombie";
        }
    }
}

// Two shares die while the menu waits, each its own way: one whose every call hangs, one whose
// directory still answers but whose free space never comes. Whichever screen asks first, both
// are left out within one deadline, not one each.
TEST_F(DeadShares, SharesThatDieInTwoWaysCostOneDeadline) {
    using Screen = bool (*)(const PaneScreen&);
    struct Case {
        const char* name;
        const char* key;
        Screen done;
    };
    const Case cases[] = {
        {"the space analysis", "s",
         [](const PaneScreen& s) {
             return s.shows(key_line_row, 1, space_prompt) && s.row_starting(" C: ") != 0 &&
                    s.row_starting(" F: ") != 0 && s.row_starting(" D: ") == 0 &&
                    s.row_starting(" E: ") == 0;
         }},
        {"the drive list", "Enter", [](const PaneScreen& s) { return list_without_shares(s, 2); }},
    };
    constexpr auto deadline = 2s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FuseShares shares({"ok", "ok"});
        ASSERT_TRUE(shares.ok()) << shares.error();
        TmuxSession tmux(with_shares(drives, shares, "2"));
        ASSERT_TRUE(in_main_menu(tmux));
        // The start-up's calls come back first.
        ASSERT_TRUE(shares.wait_answered(0, "statfs") && shares.wait_answered(1, "statfs"));
        shares.fail(0, "hang");
        shares.fail(1, "hang-space");
        // What the drives said at start-up is older than a deadline by now.
        std::this_thread::sleep_for(deadline + 200ms);
        const auto begin = std::chrono::steady_clock::now();
        tmux.keys({c.key});
        ASSERT_TRUE(tmux.wait_for(std::string(c.name) + " without D: and E:", c.done));
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_GE(took, deadline - 100ms) << "the dead shares were not asked";
        EXPECT_LT(took, deadline * 2 - 300ms) << "one deadline each";
    }
}

// A share whose directory listings fail while its names are looked up as usual: the notes
// file's lookup must list C:'s root (no UTIL there in that case), and a listing that fails for
// a reason other than a missing name is the drive failing, whatever the errno (davfs2 answers
// EINVAL for some listings), never a path that is not there.
class ListingFailure : public DeadShares, public testing::WithParamInterface<std::string> {};

TEST_P(ListingFailure, TheNotesFileLookupIsADriveFailureNotAMissingPath) {
    FuseShares shares({GetParam()});
    ASSERT_TRUE(shares.ok()) << shares.error();
    PaneOptions o = drives.pane();
    o.env["VOLTAB_DRIVES"] = "C=" + shares.mount(0).string() + ";D=" + drives.d.string();
    o.cwd = drives.d;
    TmuxSession tmux(o);
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Enter"});
    auto ending = tmux.wait_for_ending();  // the notes cannot be had: the program ends
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1);
    const PaneScreen& s = tmux.last_screen();
    EXPECT_NE(s.row_containing("VOLTAB.DAT cannot be opened: the drive failed (DOS error 83)."), 0)
        << s.dump();
    EXPECT_EQ(s.row_containing("not found"), 0) << s.dump();
}

std::string listing_failure_name(const testing::TestParamInfo<std::string>& info) {
    return info.param == "list-eio" ? "Eio" : "Einval";
}

INSTANTIATE_TEST_SUITE_P(EioOrEinval, ListingFailure, testing::Values("list-eio", "list-einval"),
                         listing_failure_name);

}  // namespace
}  // namespace voltab::e2e
