/*
 * Checks that titles and text land on the right cells of the topmost window, in that window's
 * attribute. The tests open a window first, since put_window_title and print_in_window take
 * position and colour from the window stack, and then read the probe's writes or the screen. Calls
 * with nothing to write are checked by an unchanged interrupt count.
 */
#include "window/window_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/video/video_probe.h"
#include "tests/window/window_test_support.h"

namespace voltab::window {
namespace {

using test::cell;

constexpr int16_t red = 79;

// Both ends are included, and the cells run left to right, the order in which a title is expected
// to be written.
std::vector<int> row_span(int row, int from, int to) {
    std::vector<int> out;
    for (int col = from; col <= to; ++col) {
        out.push_back(cell(row, col));
    }
    return out;
}

// Window at row 5, column 10, height 8, width 30: borders rows 5 and 12, columns 10 and 39.
TEST(WindowTitle, Placements) {
    struct Case {
        int16_t placement;
        int row, first_column;
    };
    const std::string text = "Title";
    // Placements 1 to 3 are on the top border and 4 to 6 on the bottom one. Left titles start two
    // columns in from the border, at 12, and right ones end two columns before it, at 37. The
    // centred start fits left + (width - length - 1) / 2 rounded down: 10 + 24 / 2 = 22.
    for (Case c : {Case{1, 5, 12}, Case{2, 5, 22}, Case{3, 5, 33}, Case{4, 12, 12}, Case{5, 12, 22},
                   Case{6, 12, 33}}) {
        ToolkitFixture f;
        open_window(f.h.pc, f.windows, 5, 10, 8, 30, red, 1, 0, 0);
        test::VideoProbe probe(f.h.pc);
        put_window_title(f.h.pc, f.windows, c.placement, text);
        EXPECT_EQ(probe.writes(), row_span(c.row, c.first_column, c.first_column + 4))
            << "placement " << c.placement;
        EXPECT_EQ(f.h.screen().text(c.row, c.first_column, c.first_column + 4), text);
        EXPECT_EQ(f.h.screen().attr(c.row, c.first_column), red);
    }
}

TEST(WindowTitle, OtherPlacementsAndEmptyTextWriteNothing) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 5, 10, 8, 30, red, 1, 0, 0);
    uint64_t interrupts = f.h.pc.interrupts_issued();
    for (int16_t placement : {0, 7, -1, 100}) {
        put_window_title(f.h.pc, f.windows, placement, "Title");
    }
    put_window_title(f.h.pc, f.windows, 2, "");
    EXPECT_EQ(f.h.pc.interrupts_issued(), interrupts);
}

TEST(WindowTitle, BannerCentredOnHeader) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 1, 1, 3, 78, 31, 1, 1, 1);
    const std::string banner(50, 'B');
    test::VideoProbe probe(f.h.pc);
    put_window_title(f.h.pc, f.windows, 2, banner);
    // The same rule gives 1 + 27 / 2 = 14 with the half dropped, so 13 columns are left over on
    // the left and 15 on the right.
    EXPECT_EQ(probe.writes(), row_span(1, 14, 63));
}

TEST(WindowTitle, LongTitleRunsOverTheCorners) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 5, 10, 4, 6, red, 1, 0, 0);
    put_window_title(f.h.pc, f.windows, 1, "0123456");
    // The window ends at column 15, yet the title goes on to column 18: titles are not cut to the
    // window's width.
    EXPECT_EQ(f.h.screen().text(5, 12, 18), "0123456");
}

TEST(PrintInWindow, OffsetsFromTheTopLeftBorderCell) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 6, 12, 5, 26, red, 1, 1, 1);
    // Offsets count from 0 at the border cell, so row 2, column 7 is screen row 6 + 2 = 8 and
    // column 12 + 7 = 19. Offsets 0 and 4 are the border rows, which can be written over as well.
    print_in_window(f.h.pc, f.windows, 2, 7, "Quit (Y/N)  ");
    print_in_window(f.h.pc, f.windows, 1, 1, "i");
    print_in_window(f.h.pc, f.windows, 0, 2, "top");
    print_in_window(f.h.pc, f.windows, 4, 2, "bottom");
    test::ScreenDump s = f.h.screen();
    EXPECT_EQ(s.text(8, 19, 30), "Quit (Y/N)  ");
    EXPECT_EQ(s.attr(8, 19), red);
    EXPECT_EQ(s.ch(7, 13), 'i');
    EXPECT_EQ(s.text(6, 14, 16), "top");
    EXPECT_EQ(s.text(10, 14, 19), "bottom");
}

TEST(WindowText, NothingIsWrittenWithNoWindowOpen) {
    ToolkitFixture f;
    test::ScreenDump before = f.h.screen();
    put_window_title(f.h.pc, f.windows, 2, "title");
    print_in_window(f.h.pc, f.windows, 2, 7, "text");
    EXPECT_EQ(f.h.screen(), before);
    EXPECT_EQ(f.h.pc.interrupts_issued(), 0u);
}

}  // namespace
}  // namespace voltab::window
