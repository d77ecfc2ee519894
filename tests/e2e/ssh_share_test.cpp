// The built program with a real network share: sshfs over an OpenSSH server of the test's
// own. Served normally it is listed with its space as statvfs gives it; paused it is not
// ready within the deadline, and the program still ends at once; resumed it is back at the
// next scan; with its client killed it is not ready; and a command run while the current
// drive is on the paused share is told so, the program answering as before.

#include "tests/e2e/ssh_share.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

class SshShareTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string why = SshShare::unavailable();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        share = std::make_unique<SshShare>();
        ASSERT_TRUE(share->ok()) << share->error();
        PaneOptions o = drives.pane();
        o.env["VOLTAB_DRIVES"] = "C=" + drives.c.string() + ";N=" + share->mount_point.string();
        o.env["VOLTAB_DRIVE_TIMEOUT"] = "1";
        o.env["VOLTAB_COMMANDS"] = "NET=/bin/true";
        tmux = std::make_unique<TmuxSession>(o);
        ASSERT_TRUE(in_main_menu(*tmux));
    }

    void TearDown() override {
        tmux.reset();  // the program first, then its share
        share.reset();
    }

    // The list from the main menu: C: and, when `with_share`, N: on the row below.
    testing::AssertionResult list(bool with_share) {
        tmux->keys({"Enter"});
        return tmux->wait_for(with_share ? "the list with N:" : "the list without N:",
                              [with_share](const PaneScreen& s) {
                                  bool share_row = s.shows(first_list_row + 1, 1, " N:\\");
                                  return s.shows(key_line_row, 1, list_key_line) &&
                                         s.shows(first_list_row, 1, ">C:\\") &&
                                         share_row == with_share &&
                                         (with_share || s.line(first_list_row + 1).empty());
                              });
    }

    // N: at one of the next `scans` scans. The call that was stuck while the server was paused
    // must first come back to its helper, which a loaded machine may take a moment to run;
    // until then the drive is not ready at once, as it should be.
    testing::AssertionResult listed_again(int scans) {
        for (int i = 0; i < scans; ++i) {
            tmux->keys({"Enter"});
            if (!tmux->wait_for("a complete list", [](const PaneScreen& s) {
                    return s.shows(key_line_row, 1, list_key_line) &&
                           s.shows(first_list_row, 1, ">C:\\");
                })) {
                return testing::AssertionFailure() << "no list at scan " << i + 1;
            }
            if (tmux->last_screen().shows(first_list_row + 1, 1, " N:\\")) {
                return testing::AssertionSuccess();
            }
            if (!back_to_menu()) {
                return testing::AssertionFailure() << "no menu after scan " << i + 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return testing::AssertionFailure() << "N: not listed in " << scans << " scans";
    }

    testing::AssertionResult back_to_menu() {
        tmux->keys({"Space"});
        return in_main_menu(*tmux);
    }

    DriveTree drives;
    std::unique_ptr<SshShare> share;
    std::unique_ptr<TmuxSession> tmux;
};

TEST_F(SshShareTest, AServedShareIsListedAndItsSpaceIsWhatStatvfsSays) {
    ASSERT_TRUE(list(true));
    ASSERT_TRUE(back_to_menu());
    tmux->keys({"s"});
    auto [free_bytes, total_bytes] = share->space();
    const std::string line = " N:   " + picture(free_bytes) + "     " + picture(total_bytes);
    EXPECT_TRUE(tmux->wait_for("N:'s line: " + line, [&](const PaneScreen& s) {
        for (int r = first_list_row; r < key_line_row; ++r) {
            if (s.shows(r, 1, line)) {
                return s.shows(key_line_row, 1, space_prompt);
            }
        }
        return false;
    }));
}

TEST_F(SshShareTest, APausedServerIsNotReadyAndTheProgramStillEndsAtOnce) {
    ASSERT_TRUE(list(true));
    ASSERT_TRUE(back_to_menu());
    share->pause();
    ASSERT_TRUE(list(false));
    ASSERT_TRUE(back_to_menu());
    auto ending = quit_from_menu(*tmux);  // the server still paused
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_TRUE(ending->tty_sane);
}

TEST_F(SshShareTest, AResumedServerIsListedAgainAtTheNextScan) {
    share->pause();
    ASSERT_TRUE(list(false));
    ASSERT_TRUE(back_to_menu());
    ASSERT_TRUE(share->resume_and_wait());
    EXPECT_TRUE(listed_again(5));
}

TEST_F(SshShareTest, AShareWhoseClientIsGoneIsNotReady) {
    share->kill_client();  // the mount stays and answers ENOTCONN
    EXPECT_TRUE(list(false));
}

TEST_F(SshShareTest, ACommandWithTheCurrentDriveOnAPausedShareIsToldAndTheMenuComesBack) {
    ASSERT_TRUE(list(true));
    tmux->keys({"n"});  // N: becomes the current drive
    ASSERT_TRUE(tmux->wait_for("N: current", [](const PaneScreen& s) {
        return s.shows(4, 1, "N:\\  [CURRENT]") && s.shows(key_line_row, 1, list_key_line);
    }));
    ASSERT_TRUE(back_to_menu());
    share->pause();
    tmux->keys({"n"});  // the NET item
    EXPECT_TRUE(tmux->wait_for("the main menu, the terminal still ours",
                               [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
    EXPECT_EQ(tmux->display("#{alternate_on}"), "1") << "the terminal was never handed over";
    // Still answering: the help comes and goes.
    tmux->keys({"h"});
    EXPECT_TRUE(tmux->wait_for_text(6, 30, " Help Level 1 Request Invoked "));
    tmux->keys({"Escape"});
    EXPECT_TRUE(in_main_menu(*tmux));
}

}  // namespace
}  // namespace voltab::e2e
