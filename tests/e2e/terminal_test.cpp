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

// The variables of a run that gets as far as the terminal: the test drives and no sound.
std::map<std::string, std::string> valid_settings(const DriveTree& drives) {
    return {{"PATH", "/usr/bin:/bin"}, {"HOME", drives.util.string()},
            {"LANG", "C.UTF-8"},       {"TERM", "tmux-256color"},
            {"VOLTAB_SOUND", "off"},   {"VOLTAB_DRIVES", drives.drives_setting()}};
}

std::vector<std::string> environment_of(const std::map<std::string, std::string>& vars) {
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) {
        env.push_back(name + "=" + value);
    }
    return env;
}

struct BadSetting {
    const char* name;
    const char* value;
    std::vector<std::string> says;  // words the message must hold besides the variable's name
};

class BadSettingTest : public testing::TestWithParam<BadSetting> {};

// Run without a terminal: the setting must be refused before the program looks for one.
TEST_P(BadSettingTest, GivesOneLineOnStderrAndStatusTwoWithoutTouchingTheScreen) {
    DriveTree drives;
    auto vars = valid_settings(drives);
    vars[GetParam().name] = GetParam().value;
    ProcessResult r = run_process({program_path()}, environment_of(vars));
    EXPECT_EQ(r.status, exit_bad_setting) << r.err;
    EXPECT_EQ(r.out, "") << "nothing for the screen";
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(GetParam().name), std::string::npos) << r.err;
    for (const std::string& word : GetParam().says) {
        EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "no escape sequences";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettingTest,
    testing::Values(
        BadSetting{"VOLTAB_PACE", "fast", {"real", "instant"}},
        BadSetting{"VOLTAB_PACE", "", {"real", "instant"}},
        BadSetting{"VOLTAB_ADAPTER", "ega", {"color", "mono"}},
        BadSetting{"VOLTAB_ADAPTER", "vga", {"color", "mono"}},
        BadSetting{"VOLTAB_SOUND", "loud", {"auto, pcm, bell or off", "loud"}},
        BadSetting{"VOLTAB_SOUND", "off\n", {"auto, pcm, bell or off", "\\x0A"}},
        BadSetting{"VOLTAB_DRIVES", "1=/tmp", {"\"1\" is not a drive letter", "LETTER=DIRECTORY"}},
        BadSetting{"VOLTAB_DRIVES", "C=/a;C=/b", {"drive C is given twice", "LETTER=DIRECTORY"}},
        BadSetting{"VOLTAB_DRIVES", "C=", {"drive C has an empty directory", "LETTER=DIRECTORY"}},
        BadSetting{"VOLTAB_DRIVE_TIMEOUT", "0", {"positive number of seconds"}},
        BadSetting{"VOLTAB_DRIVE_TIMEOUT", "soon", {"\"soon\"", "positive number of seconds"}},
        BadSetting{"VOLTAB_COMMANDS", "ED", {"has no '='", "NAME=program"}},
        BadSetting{"VOLTAB_CWD_FILE", "", {"is empty", "path of a file"}}),
    [](const testing::TestParamInfo<BadSetting>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace voltab::e2e
