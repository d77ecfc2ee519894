// The reading of capture-pane's escape sequences into cells, on which every colour check of
// the end-to-end tests rests.

#include "tests/e2e/pane_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltab::e2e {
namespace {

struct CellCase {
    const char* name;
    std::string captured;
    int row;
    int col;
    std::string ch;
    Colour fg;
    Colour bg;
    bool blink;
};

class PaneCellTest : public testing::TestWithParam<CellCase> {};

TEST_P(PaneCellTest, ReadsCharacterAndLook) {
    const CellCase& c = GetParam();
    PaneScreen s = PaneScreen::parse(c.captured, 80, 25);
    const PaneCell& cell = s.at(c.row, c.col);
    EXPECT_EQ(cell.ch, c.ch);
    EXPECT_EQ(colour_name(cell.fg), colour_name(c.fg));
    EXPECT_EQ(colour_name(cell.bg), colour_name(c.bg));
    EXPECT_EQ(cell.blink, c.blink);
}

using C = Colour;
INSTANTIATE_TEST_SUITE_P(
    Sequences, PaneCellTest,
    testing::Values(
        CellCase{"BrightOnBlue", "\x1b[97m\x1b[44mAB", 1, 2, "B", C::bright_white, C::blue, false},
        CellCase{"TwoParameters", "\x1b[93;45mX", 1, 1, "X", C::yellow, C::magenta, false},
        CellCase{"AnsiRedIsPcRed", "\x1b[31mX", 1, 1, "X", C::red, C::terminal_default, false},
        CellCase{"AnsiYellowIsBrown", "\x1b[33mX", 1, 1, "X", C::brown, C::terminal_default, false},
        CellCase{"AnsiCyanIsPcCyan", "\x1b[36;41mX", 1, 1, "X", C::cyan, C::red, false},
        CellCase{"BrightBackground", "\x1b[104mX", 1, 1, "X", C::terminal_default, C::light_blue,
                 false},
        CellCase{"Palette", "\x1b[38;5;9;48;5;2mX", 1, 1, "X", C::light_red, C::green, false},
        CellCase{"ExtendedPalette", "\x1b[38;5;200mX", 1, 1, "X", Colour(200), C::terminal_default,
                 false},
        CellCase{"CgaInXtermColours", "\x1b[38;5;227;48;5;130mX", 1, 1, "X", C::yellow, C::brown,
                 false},
        CellCase{"GreyRampIsLightGrey", "\x1b[38;5;248;48;5;16mX", 1, 1, "X", C::light_grey,
                 C::black, false},
        CellCase{"CgaRgb", "\x1b[38;2;85;255;255;48;2;0;0;170mX", 1, 1, "X", C::light_cyan, C::blue,
                 false},
        CellCase{"NearBlackIsBlack", "\x1b[38;2;170;85;0;48;2;1;1;1mX", 1, 1, "X", C::brown,
                 C::black, false},
        CellCase{"OtherRgb", "\x1b[38;2;0;0;238mX", 1, 1, "X", C::truecolour, C::terminal_default,
                 false},
        CellCase{"Blink", "\x1b[5m\x1b[97m>", 1, 1, ">", C::bright_white, C::terminal_default,
                 true},
        CellCase{"ResetEndsBlink", "\x1b[5;97m>\x1b[0m\x1b[96m\x1b[40mC", 1, 2, "C", C::light_cyan,
                 C::black, false},
        CellCase{"DefaultColours", "\x1b[97;44mA\x1b[39;49mB", 1, 2, "B", C::terminal_default,
                 C::terminal_default, false},
        CellCase{"LookCarriesToTheNextRow", "\x1b[92;44mA\nB", 2, 1, "B", C::light_green, C::blue,
                 false},
        CellCase{"Utf8IsOneCell", "\x1b[97;44m┌─X", 1, 3, "X", C::bright_white, C::blue, false},
        CellCase{"HyperlinkSkipped", "\x1b]8;;http://x\x1b\\A", 1, 1, "A", C::terminal_default,
                 C::terminal_default, false},
        CellCase{"UncapturedCellIsBlank", "AB\n", 1, 5, " ", C::terminal_default,
                 C::terminal_default, false}),
    [](const testing::TestParamInfo<CellCase>& test) { return std::string(test.param.name); });

TEST(PaneScreenTest, TextLineAndShows) {
    PaneScreen s = PaneScreen::parse("ab\x1b[31mcd  \nx\n", 10, 3);
    EXPECT_EQ(s.text(1), "abcd      ");
    EXPECT_EQ(s.text(1, 2, 3), "bc");
    EXPECT_EQ(s.line(1), "abcd");
    EXPECT_EQ(s.line(3), "");
    EXPECT_TRUE(s.shows(1, 3, "cd"));
    EXPECT_FALSE(s.shows(1, 3, "cde"));
    EXPECT_FALSE(s.shows(4, 1, "x")) << "rows beyond the pane show nothing";
    EXPECT_EQ(s.row_containing("x"), 2);
    EXPECT_EQ(s.row_containing("zz"), 0);
}

TEST(PaneScreenTest, ColoursNamesTheFirstCellThatDiffers) {
    PaneScreen s = PaneScreen::parse("\x1b[97;44mAB\x1b[41mC", 80, 25);
    EXPECT_TRUE(s.colours(1, 1, 2, Colour::bright_white, Colour::blue));
    auto result = s.colours(1, 1, 3, Colour::bright_white, Colour::blue);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("column 3 ('C') is bright white on red"),
              std::string::npos)
        << result.message();
    EXPECT_FALSE(s.colours(1, 1, 1, Colour::bright_white, Colour::blue, true))
        << "blinking is part of the look";
}

}  // namespace
}  // namespace voltab::e2e
