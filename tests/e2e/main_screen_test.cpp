// The built program in tmux: the main screen, the menu keys as a terminal sends them, help
// level 1 and the exit request.

#include "tests/e2e/main_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

constexpr int help_title_row = 6;
constexpr int help_title_col = 30;
constexpr int help_text_col = 15;
constexpr int exit_title_row = 6;
constexpr int exit_title_col = 15;
constexpr int exit_question_row = 8;
constexpr int exit_question_col = 19;

class MainScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for("the main menu with item 1 highlighted",
                                  [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
        initial = tmux.last_screen();
    }

    testing::AssertionResult back_to_initial_screen() {
        return tmux.wait_for("the main screen as it was",
                             [&](const PaneScreen& s) { return s == initial; });
    }

    testing::AssertionResult exit_request_open() {
        return tmux.wait_for("the exit request", [](const PaneScreen& s) {
            return s.shows(exit_title_row, exit_title_col, " Exit to DOS Request ") &&
                   s.shows(exit_question_row, exit_question_col, "Quit (Y/N)  ");
        });
    }

    DriveTree drives;
    TmuxSession tmux{drives.pane()};
    PaneScreen initial{80, 25};
};

TEST_F(MainScreenTest, HeaderAndMenuStandAtTheirPlacesInTheirColours) {
    const PaneScreen& s = initial;
    std::string banner = std::string(banner_start) + std::string(app::text::maker_notice) + " ";
    EXPECT_EQ(s.text(banner_row, banner_first_col, banner_last_col), banner);
    EXPECT_TRUE(s.colours(banner_row, banner_first_col, banner_last_col, Colour::bright_white,
                          Colour::blue));
    // The frame goes on either side of the centred banner.
    EXPECT_EQ(s.at(banner_row, banner_first_col - 1).ch, "─");
    EXPECT_EQ(s.at(banner_row, banner_last_col + 1).ch, "─");

    EXPECT_EQ(s.text(title_row, title_first_col, title_last_col), title_text);
    EXPECT_TRUE(
        s.colours(title_row, title_first_col, title_last_col, Colour::bright_white, Colour::blue));

    for (int item = 1; item <= 8; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        int row = item_row(item);
        EXPECT_EQ(s.text(row, menu_col, menu_col + 6), menu_labels[size_t(item - 1)]);
        if (item == 1) {
            EXPECT_TRUE(s.colours(row, menu_col, menu_col + 6, Colour::yellow, Colour::magenta));
        } else {
            EXPECT_TRUE(s.colours(row, menu_col, menu_col + 1, Colour::light_cyan, Colour::blue));
            EXPECT_TRUE(s.colours(row, menu_col + 2, menu_col + 6, Colour::yellow, Colour::blue));
        }
    }
    EXPECT_EQ(s.line(13), "");
    EXPECT_EQ(s.line(25), "");
}

// Each step starts from the highlight the step before left.
TEST_F(MainScreenTest, CursorKeysMoveTheHighlightAsTheTerminalSendsThem) {
    struct Step {
        const char* key;
        int highlighted;
    };
    const std::vector<Step> steps{
        {"Down", 2}, {"Down", 3},   {"Up", 2},    {"M-F1", 1},  // Alt+F1 is Up
        {"M-F1", 8}, {"Down", 1},   {"M-F9", 2},                // Alt+F9 is Down
        {"PgDn", 8}, {"PgDn", 1},   {"M-F10", 8},               // Alt+F10 is PgDn
        {"M-F2", 1}, {"PageUp", 8}, {"Up", 7},    {"M-F2", 1},  // Alt+F2 is PgUp
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("after ") + step.key);
        tmux.keys({step.key});
        ASSERT_TRUE(tmux.wait_for(
            "item " + std::to_string(step.highlighted) + " highlighted",
            [&](const PaneScreen& s) { return menu_with_highlight(s, step.highlighted); }));
    }
}

// The keypad's Enter as tmux sends it (a line feed, Ctrl+Enter, unless the keypad is in
// application mode, which the program asks for) opens the highlighted item.
TEST_F(MainScreenTest, KeypadEnterOpensTheHighlightedItem) {
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.wait_for("item 2 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 2); }));
    tmux.keys({"KPEnter"});
    EXPECT_TRUE(tmux.wait_for("the space analysis", [](const PaneScreen& s) {
        return s.shows(key_line_row, 1, space_prompt) && s.row_starting(" C: ") != 0;
    }));
}

TEST_F(MainScreenTest, UnknownKeyPutsTheHighlightBackOnItemOne) {
    tmux.keys({"Down", "Down"});
    ASSERT_TRUE(tmux.wait_for("item 3 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 3); }));
    tmux.keys({"F10"});
    EXPECT_TRUE(back_to_initial_screen());
}

class HelpKeyTest : public MainScreenTest, public testing::WithParamInterface<const char*> {};

TEST_P(HelpKeyTest, OpensHelpLevelOneAndAnyKeyBringsTheMenuBack) {
    std::string key = GetParam();
    tmux.keys({"Down", "Down"});  // help must still come back to item 1
    ASSERT_TRUE(tmux.wait_for("item 3 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 3); }));
    if (key == ";") {
        tmux.text(";");
    } else {
        tmux.keys({key});
    }
    ASSERT_TRUE(
        tmux.wait_for_text(help_title_row, help_title_col, " Help Level 1 Request Invoked "));
    const PaneScreen& s = tmux.last_screen();
    EXPECT_TRUE(s.shows(8, help_text_col,
                        "DRVS  displays the drives and their current default directory "));
    EXPECT_TRUE(s.shows(21, help_text_col,
                        "MgrNT invokes DOS shell to run LANtastic's MGR_NET utility.   "));
    EXPECT_TRUE(s.shows(23, help_text_col, " Press any key to continue "));
    EXPECT_TRUE(s.colours(help_title_row, 13, 77, Colour::yellow, Colour::magenta));
    EXPECT_TRUE(s.colours(8, 14, 77, Colour::yellow, Colour::magenta));
    EXPECT_TRUE(s.colours(23, 13, 77, Colour::yellow, Colour::magenta));
    // F1 highlights Help before the window opens; the shadow leaves the label's start visible.
    EXPECT_TRUE(s.colours(item_row(7), menu_col, menu_col + 4, Colour::yellow, Colour::magenta));

    tmux.keys({"Space"});
    EXPECT_TRUE(back_to_initial_screen());
}

INSTANTIATE_TEST_SUITE_P(Keys, HelpKeyTest, testing::Values("F1", ";", "h"),
                         [](const testing::TestParamInfo<const char*>& test) {
                             std::string name = test.param;
                             return name == ";" ? std::string("Semicolon") : "Key_" + name;
                         });

class ExitDeclinedTest : public MainScreenTest, public testing::WithParamInterface<const char*> {};

TEST_P(ExitDeclinedTest, LeavesTheScreenAsItWas) {
    tmux.keys({"Escape"});
    ASSERT_TRUE(exit_request_open());
    const PaneScreen& s = tmux.last_screen();
    EXPECT_TRUE(s.colours(exit_question_row, 12, 37, Colour::bright_white, Colour::red));
    EXPECT_TRUE(s.colours(item_row(8), menu_col, menu_col + 3, Colour::yellow, Colour::magenta));

    tmux.keys({GetParam()});
    EXPECT_TRUE(back_to_initial_screen());
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitDeclinedTest, testing::Values("N", "n", "Space", "Escape"));

class ExitAcceptedTest : public MainScreenTest, public testing::WithParamInterface<const char*> {};

TEST_P(ExitAcceptedTest, LeavesTheBannerAboveTheShellPrompt) {
    tmux.keys({"Escape"});
    ASSERT_TRUE(exit_request_open());
    tmux.text(GetParam());
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_TRUE(ending->tty_sane);
    const PaneScreen& s = tmux.last_screen();
    const std::string banner = "  << Normal Termination - VOLTAB v3.0   ";
    EXPECT_TRUE(s.shows(1, 1, banner)) << s.dump();
    EXPECT_TRUE(s.line(1).ends_with(" >>")) << s.dump();
    EXPECT_EQ(s.line(1).size(), 76u);
    EXPECT_TRUE(s.colours_on_black(1, 1, 76, Colour::bright_white));
    EXPECT_EQ(ending->row, 2) << "only the banner stays above the prompt\n" << s.dump();
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitAcceptedTest, testing::Values("Y", "y"));

// A terminal without an alternate screen (GNU screen as it comes, the Linux console; here
// tmux with its alternate screen off) keeps the program's rows after the end: they are blanks
// in the terminal's own background, and only the banner's text keeps its black.
class NoAlternateScreenTest : public testing::TestWithParam<const char*> {};

TEST_P(NoAlternateScreenTest, TheRowsLeftAboveTheBannerAreTheTerminalsOwn) {
    DriveTree drives;
    PaneOptions options = drives.pane();
    options.env["TERM"] = GetParam();
    options.tmux_config = {"set -wg alternate-screen off"};
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started());
    // (Eight colours: the highlight's yellow is bold brown there.)
    ASSERT_TRUE(tmux.wait_for("the main menu", [](const PaneScreen& s) {
        return banner_shown(s) && s.shows(item_row(8), menu_col, menu_labels[7]);
    }));
    auto ending = quit_from_menu(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    const PaneScreen& s = tmux.last_screen();
    const int banner = s.row_containing("<< Normal Termination - VOLTAB v3.0");
    ASSERT_EQ(banner, ending->row - 1) << s.dump();
    for (int row = 1; row < banner; ++row) {
        for (int col = 1; col <= s.cols(); ++col) {
            ASSERT_EQ(s.at(row, col).bg, Colour::terminal_default)
                << "row " << row << " column " << col << "\n"
                << s.dump();
        }
    }
    EXPECT_TRUE(s.colours(banner, 1, 76, Colour::bright_white, Colour::black));
    EXPECT_EQ(s.at(banner, 77).bg, Colour::terminal_default) << "the rest of its row";
}

INSTANTIATE_TEST_SUITE_P(Terminals, NoAlternateScreenTest, testing::Values("screen", "linux"));

}  // namespace
}  // namespace voltab::e2e
