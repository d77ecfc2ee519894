// The built program hands the terminal to a child with its own screen still showing, and
// takes it back whatever the child did to the screen: a child that prints, and one that
// switches to an alternate screen of its own and back. What a child printed never stays on
// the shell's screen after the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

const std::string child_text = "words from the child";

class ChildScreen : public testing::Test {
  protected:
    // NET runs a script that does `before`, says so, waits until the test lets it go, then
    // does `after`.
    void start(const std::string& before, const std::string& after) {
        flag = drives.scratch.path() / "go-on";
        std::filesystem::path script = drives.scratch.path() / "net";
        std::ofstream(script) << "#!/bin/sh\n"
                              << before << "printf '%s' '" << child_text << "'\n"
                              << "i=0\n"
                              << "while [ ! -e '" << flag.string()
                              << "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                              << after;
        std::filesystem::permissions(script, std::filesystem::perms(0755));
        PaneOptions o = drives.pane();
        o.env["VOLTAB_COMMANDS"] = "NET=" + script.string();
        tmux = std::make_unique<TmuxSession>(o);
        ASSERT_TRUE(in_main_menu(*tmux));
    }
    void TearDown() override { std::ofstream{flag}; }

    void let_the_child_end() { std::ofstream{flag}; }

    // Esc and Y: the shell's screen after the program holds nothing of the child.
    void end_and_check_the_shells_screen() {
        auto ending = quit_from_menu(*tmux);
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->status, 0);
        const PaneScreen& s = tmux->last_screen();
        for (int r = 1; r <= s.rows(); ++r) {
            EXPECT_EQ(s.line(r).find(child_text), std::string::npos) << s.dump();
        }
    }

    DriveTree drives;
    std::filesystem::path flag;
    std::unique_ptr<TmuxSession> tmux;
};

TEST_F(ChildScreen, AChildThatPrintsBeginsOnTheMainScreenAtTheCursorBelowItsItem) {
    start("", "");
    tmux->keys({"n"});
    // NET is item 5 on row 8: the cursor stands at column 1 of row 9.
    ASSERT_TRUE(tmux->wait_for("the child's words below the NET item", [](const PaneScreen& s) {
        return s.shows(9, 1, child_text) && banner_shown(s) &&
               s.shows(item_row(5), menu_col, menu_labels[4]);
    }));
    EXPECT_EQ(tmux->display("#{alternate_on}"), "1") << "still on the program's screen";
    let_the_child_end();
    ASSERT_TRUE(in_main_menu(*tmux));
    end_and_check_the_shells_screen();
}

TEST_F(ChildScreen, AChildWithAnAlternateScreenOfItsOwnGetsTheMainScreenBackAfter) {
    start("printf '\\033[?1049h\\033[H\\033[2J'\n", "printf '\\033[?1049l'\n");
    tmux->keys({"n"});
    ASSERT_TRUE(tmux->wait_for("the child's own screen",
                               [](const PaneScreen& s) { return s.shows(1, 1, child_text); }));
    let_the_child_end();
    ASSERT_TRUE(in_main_menu(*tmux));
    const PaneScreen& s = tmux->last_screen();
    EXPECT_TRUE(banner_shown(s)) << s.dump();
    EXPECT_EQ(s.line(9).find(child_text), std::string::npos) << s.dump();
    EXPECT_EQ(tmux->display("#{alternate_on}"), "1");
    end_and_check_the_shells_screen();
}

}  // namespace
}  // namespace voltab::e2e
