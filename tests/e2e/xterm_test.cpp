// The built program in a real terminal emulator, xterm under Xvfb: the main menu, the help
// window and the exit request read back as pixels in the CGA's exact colours (in xterm's own
// with the terminal palette), the menu keys as xterm sends them, and xterm's own blue as it was
// once the program has ended; and in xterm as Debian starts it, black on white, the banner
// readable above the prompt.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/xterm_session.h"

namespace voltab::e2e {
namespace {

struct Colours {
    Rgb black, blue, red, magenta, light_cyan, yellow, bright_white;
};

// Direct colour takes black as 010101: the description keeps 0-7 for the terminal's own eight.
constexpr Colours cga_colours{0x010101, 0x0000AA, 0xAA0000, 0xAA00AA, 0x55FFFF, 0xFFFF55, 0xFFFFFF};
// A stock xterm's palette.
constexpr Colours xterm_colours{0x000000, 0x0000EE, 0xCD0000, 0xCD00CD,
                                0x00FFFF, 0xFFFF00, 0xFFFFFF};
constexpr Rgb xterm_own_blue = 0x0000EE;

constexpr int help_title_row = 6;
constexpr int help_title_letter_col = 31;  // "H" of " Help Level 1 Request Invoked "
constexpr int help_text_row = 8;
constexpr int help_text_col = 15;
constexpr int exit_question_row = 8;
constexpr int exit_question_col = 19;  // "Q" of "Quit (Y/N)"
constexpr int block_row = 20;          // where the shell prints in colour 4 after the end
constexpr int banner_arrow_col = 3;    // the first "<" of the banner left above the prompt

testing::AssertionResult blank(const Screenshot& s, int row, int col, Rgb bg) {
    if (blank_in(s, row, col, bg)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "cell " << row << "," << col << " is " << describe(s.cell(row, col))
           << ", expected all " << rgb_text(bg);
}

testing::AssertionResult glyph(const Screenshot& s, int row, int col, Rgb fg, Rgb bg) {
    if (glyph_in(s, row, col, fg, bg)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "cell " << row << "," << col << " is " << describe(s.cell(row, col)) << ", expected "
           << rgb_text(fg) << " on " << rgb_text(bg);
}

// Every pixel of `cell`'s pixel row `y` or pixel column `x` (from the cell's corner) within
// [from, to) in `fg`: a line that runs on to the neighbouring cells at the ends it reaches.
bool pixel_row_in(const Screenshot& s, int row, int col, int y, double from, double to, Rgb fg) {
    const int w = s.width() / Screenshot::columns;
    const int h = s.height() / Screenshot::rows;
    for (int x = int(from * w); x < int(to * w); ++x) {
        if (s.at((col - 1) * w + x, (row - 1) * h + y) != fg) {
            return false;
        }
    }
    return true;
}

bool pixel_column_in(const Screenshot& s, int row, int col, int x, double from, double to, Rgb fg) {
    const int w = s.width() / Screenshot::columns;
    const int h = s.height() / Screenshot::rows;
    for (int y = int(from * h); y < int(to * h); ++y) {
        if (s.at((col - 1) * w + x, (row - 1) * h + y) != fg) {
            return false;
        }
    }
    return true;
}

// A line of `fg` across the cell from `from` to `to` of its width, at some height; or down
// it, at some place across.
bool line_across(const Screenshot& s, int row, int col, Rgb fg, double from = 0, double to = 1) {
    for (int y = 0; y < s.height() / Screenshot::rows; ++y) {
        if (pixel_row_in(s, row, col, y, from, to, fg)) {
            return true;
        }
    }
    return false;
}

bool line_down(const Screenshot& s, int row, int col, Rgb fg, double from = 0, double to = 1) {
    for (int x = 0; x < s.width() / Screenshot::columns; ++x) {
        if (pixel_column_in(s, row, col, x, from, to, fg)) {
            return true;
        }
    }
    return false;
}

// The header's box as lines that join: its top left corner going right and down, the top
// line across its cell, the side down its cell, the bottom line across.
testing::AssertionResult header_box_joined(const Screenshot& s, Rgb fg) {
    struct Part {
        const char* name;
        bool drawn;
    };
    const Part parts[] = {
        {"the corner's line to the right", line_across(s, banner_row, 1, fg, 0.5, 1)},
        {"the corner's line down", line_down(s, banner_row, 1, fg, 0.5, 1)},
        {"the top line", line_across(s, banner_row, 2, fg)},
        {"the left side", line_down(s, title_row, 1, fg)},
        {"the bottom line", line_across(s, title_row + 1, 2, fg)},
    };
    for (const Part& p : parts) {
        if (!p.drawn) {
            return testing::AssertionFailure() << "the header's box has no " << p.name;
        }
    }
    return testing::AssertionSuccess();
}

// The one menu item in the highlight's background, the others in the menu's; 0 for none.
int highlighted_item(const Screenshot& s, const Colours& c) {
    int found = 0;
    for (int item = 1; item <= 8; ++item) {
        if (blank_in(s, item_row(item), menu_col, c.magenta)) {
            if (found != 0) {
                return 0;
            }
            found = item;
        } else if (!blank_in(s, item_row(item), menu_col, c.blue)) {
            return 0;
        }
    }
    return found;
}

struct PaletteCase {
    const char* palette;
    Colours colours;
    // The banner's background above the prompt; nothing where it is the terminal's own.
    std::optional<Rgb> banner_bg;
    // xterm's locale and the program's: with LANG=C xterm is not in UTF-8, and the box lines
    // come from its line-drawing set.
    const char* lang = "C.UTF-8";
};

void PrintTo(const PaletteCase& c, std::ostream* out) {
    *out << "VOLTAB_PALETTE=" << c.palette << " LANG=" << c.lang;
}

class XtermTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(XtermTest, TheScreenInItsColoursAndTheMenuKeysAsXtermSendsThem) {
    const Colours& c = GetParam().colours;
    DriveTree drives;
    XtermOptions options;
    options.cwd = drives.util;
    options.program = program_path();
    // COLORTERM as a truecolor terminal sets it, for both palettes.
    options.env = {{"VOLTAB_DRIVES", drives.drives_setting()},
                   {"VOLTAB_PACE", "instant"},
                   {"VOLTAB_SOUND", "off"},
                   {"VOLTAB_PALETTE", GetParam().palette},
                   {"COLORTERM", "truecolor"}};
    options.after =
        "printf '\\033[" + std::to_string(block_row) + ";1H\\033[44m          \\033[0m'";
    options.lang = GetParam().lang;
    XtermSession x(options);
    if (x.unavailable()) {
        GTEST_SKIP() << "no xterm test on this machine: " << x.failure();
    }
    ASSERT_EQ(x.failure(), "");

    ASSERT_TRUE(x.wait_for("the main menu with item 1 highlighted", [&](const Screenshot& s) {
        return highlighted_item(s, c) == 1 && blank_in(s, title_row, title_first_col, c.blue);
    }));
    const Screenshot& menu = x.last_screenshot();
    EXPECT_TRUE(blank(menu, title_row, title_first_col, c.blue)) << "the header's background";
    EXPECT_TRUE(glyph(menu, banner_row, banner_first_col + 1, c.bright_white, c.blue)) << "V";
    EXPECT_TRUE(glyph(menu, item_row(1), menu_col + 1, c.yellow, c.magenta)) << "the highlight";
    EXPECT_TRUE(glyph(menu, item_row(2), menu_col + 1, c.light_cyan, c.blue)) << "a hot letter";
    EXPECT_TRUE(glyph(menu, item_row(2), menu_col + 2, c.yellow, c.blue)) << "the label's rest";
    EXPECT_TRUE(blank(menu, 20, 40, c.black)) << "the screen's background";
    EXPECT_TRUE(header_box_joined(menu, c.bright_white));

    struct Step {
        const char* key;
        int highlighted;
    };
    // Alt+F1 does what Up does, Alt+F2 what PgUp does (item 1 goes round to item 8).
    for (const Step& step :
         {Step{"Down", 2}, Step{"alt+F1", 1}, Step{"alt+F2", 8}, Step{"Down", 1}}) {
        SCOPED_TRACE(std::string("after ") + step.key);
        ASSERT_TRUE(x.key(step.key));
        ASSERT_TRUE(x.wait_for(
            "item " + std::to_string(step.highlighted) + " highlighted",
            [&](const Screenshot& s) { return highlighted_item(s, c) == step.highlighted; }));
    }

    ASSERT_TRUE(x.key("F1"));
    ASSERT_TRUE(x.wait_for("help level 1", [&](const Screenshot& s) {
        return glyph_in(s, help_title_row, help_title_letter_col, c.yellow, c.magenta) &&
               glyph_in(s, help_text_row, help_text_col, c.yellow, c.magenta);
    }));
    const Screenshot& help = x.last_screenshot();
    EXPECT_TRUE(blank(help, help_title_row + 1, 40, c.magenta)) << "the help window";
    EXPECT_TRUE(glyph(help, item_row(7), menu_col + 1, c.yellow, c.magenta)) << "Help lit";

    ASSERT_TRUE(x.key("space"));
    ASSERT_TRUE(x.wait_for("the menu again", [&](const Screenshot& s) {
        return highlighted_item(s, c) == 1 && blank_in(s, help_title_row + 1, 40, c.black);
    }));
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(x.wait_for("the exit request", [&](const Screenshot& s) {
        return glyph_in(s, exit_question_row, exit_question_col, c.bright_white, c.red);
    }));
    ASSERT_TRUE(x.key("y"));
    EXPECT_EQ(x.wait_for_status(), 0);
    EXPECT_TRUE(x.wait_for("the shell's colour 4 in xterm's own blue", [&](const Screenshot& s) {
        return blank_in(s, block_row, 1, xterm_own_blue) &&
               blank_in(s, block_row, 10, xterm_own_blue);
    })) << describe(x.last_screenshot().cell(block_row, 1));
    if (const auto bg = GetParam().banner_bg) {
        EXPECT_TRUE(glyph(x.last_screenshot(), 1, banner_arrow_col, c.bright_white, *bg))
            << "the banner above the prompt, \"  << Normal Termination\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, XtermTest,
                         testing::Values(PaletteCase{"cga", cga_colours, 0x000000},
                                         PaletteCase{"terminal", xterm_colours, std::nullopt},
                                         PaletteCase{"cga", cga_colours, 0x000000, "C"}),
                         [](const testing::TestParamInfo<PaletteCase>& test) {
                             const std::string lang = test.param.lang;
                             return std::string(test.param.palette) +
                                    (lang == "C.UTF-8" ? "" : "_LANG_" + lang);
                         });

// As Debian starts xterm: TERM=xterm (eight colours), black on white. The screen is in
// xterm's own colours; the banner left above the prompt keeps its black background, so its
// bright white reads on the white theme.
TEST(XtermDefaultTest, TheBannerReadsOnABlackOnWhiteXtermAfterTheEnd) {
    DriveTree drives;
    XtermOptions options;
    options.cwd = drives.util;
    options.program = program_path();
    options.env = {{"VOLTAB_DRIVES", drives.drives_setting()},
                   {"VOLTAB_PACE", "instant"},
                   {"VOLTAB_SOUND", "off"}};
    options.term = "xterm";
    options.xterm_options = {"-fg", "black", "-bg", "white"};
    XtermSession x(options);
    if (x.unavailable()) {
        GTEST_SKIP() << "no xterm test on this machine: " << x.failure();
    }
    ASSERT_EQ(x.failure(), "");
    ASSERT_TRUE(x.wait_for("the main menu", [&](const Screenshot& s) {
        return blank_in(s, title_row, title_first_col, xterm_colours.blue) &&
               blank_in(s, 20, 40, xterm_colours.black);
    }));
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(x.wait_for("the exit request", [&](const Screenshot& s) {
        return blank_in(s, exit_question_row + 1, exit_question_col, xterm_colours.red);
    }));
    ASSERT_TRUE(x.key("y"));
    EXPECT_EQ(x.wait_for_status(), 0);
    EXPECT_TRUE(x.wait_for("the banner above the prompt in bright white on black",
                           [&](const Screenshot& s) {
                               return glyph_in(s, 1, banner_arrow_col, xterm_colours.bright_white,
                                               xterm_colours.black);
                           }))
        << "\"<\" of \"  << Normal Termination\": "
        << describe(x.last_screenshot().cell(1, banner_arrow_col));
}

}  // namespace
}  // namespace voltab::e2e
