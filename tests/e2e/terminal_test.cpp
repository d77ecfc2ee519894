// The built program and its terminal: a pane too small for the screen, SIGTERM, and settings
// refused before the screen is touched.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

constexpr int exit_bad_setting = 2;

TEST(SmallPaneTest, NamesBothSizesAndShowsTheScreenOnceTheWindowIsLargeEnough) {
    DriveTree drives;
    TmuxSession tmux(drives.pane(60, 20));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("a message naming 80 x 25 and 60 x 20", [](const PaneScreen& s) {
        std::string all;
        for (int r = 1; r <= s.rows(); ++r) {
            all += s.line(r) + "\n";
        }
        return all.find("80 x 25") != std::string::npos && all.find("60 x 20") != std::string::npos;
    }));
    tmux.resize(80, 25);
    EXPECT_TRUE(tmux.wait_for("the main menu after the resize",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
    EXPECT_TRUE(banner_shown(tmux.last_screen()));
}

TEST(SignalTest, SigtermLeavesTheTerminalSane) {
    DriveTree drives;
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("the main menu",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
    ASSERT_EQ(tmux.display("#{alternate_on}"), "1") << "the program draws on the alternate screen";
    auto pid = tmux.program_pid();
    ASSERT_TRUE(pid) << "no voltab process under the pane's shell";
    ASSERT_EQ(kill(*pid, SIGTERM), 0);

    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 128 + SIGTERM);
    EXPECT_TRUE(ending->tty_sane) << "canonical input, echo and signal keys are back";
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << "the cursor is visible again";
}

struct BadSetting {
    const char* name;
    const char* value;
};

class BadSettingTest : public testing::TestWithParam<BadSetting> {};

// Run without a terminal: the setting must be refused before the program looks for one.
TEST_P(BadSettingTest, GivesOneLineOnStderrAndStatusTwoWithoutTouchingTheScreen) {
    DriveTree drives;
    std::map<std::string, std::string> vars{
        {"PATH", "/usr/bin:/bin"}, {"HOME", drives.util.string()},
        {"LANG", "C.UTF-8"},       {"TERM", "tmux-256color"},
        {"VOLTAB_SOUND", "off"},   {"VOLTAB_DRIVES", drives.drives_setting()}};
    vars[GetParam().name] = GetParam().value;
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) {
        env.push_back(name + "=" + value);
    }
    ProcessResult r = run_process({program_path()}, env);
    EXPECT_EQ(r.status, exit_bad_setting) << r.err;
    EXPECT_EQ(r.out, "") << "nothing for the screen";
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(GetParam().name), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "no escape sequences";
}

INSTANTIATE_TEST_SUITE_P(Settings, BadSettingTest,
                         testing::Values(BadSetting{"VOLTAB_PACE", "fast"},
                                         BadSetting{"VOLTAB_PACE", ""},
                                         BadSetting{"VOLTAB_ADAPTER", "ega"},
                                         BadSetting{"VOLTAB_SOUND", "loud"},
                                         BadSetting{"VOLTAB_DRIVE_TIMEOUT", "soon"}),
                         [](const testing::TestParamInfo<BadSetting>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST(BadPaceTest, NamesTheValuesItAccepts) {
    ProcessResult r =
        run_process({program_path()}, {"PATH=/usr/bin:/bin", "VOLTAB_PACE=fast", "TERM=dumb"});
    EXPECT_EQ(r.status, exit_bad_setting);
    EXPECT_NE(r.err.find("real"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("instant"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace voltab::e2e
