/*
 * Opens windows on a headless PC, closes them again and compares screen dumps to show which cells
 * close_window puts back. The window stack in the fixture's toolkit ties the calls together:
 * open_window saves the cells under a window and raises window_depth, and close_window works on
 * the topmost entry, so windows come off in reverse order. The console matters when the stack is
 * empty, where the message goes to its cursor in its colours.
 */
#include "window/close_window.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "tests/video/video_probe.h"
#include "tests/window/window_test_support.h"
#include "video/video.h"

namespace voltab::window {
namespace {

constexpr int16_t blue = 31;

// A screen where every cell differs, so any misplaced restore shows.
void paint_distinct(pc::Pc& pc) {
    // The factor 40503 is odd, so i * 40503 + 1 cut to 16 bits gives 2000 different values, one
    // per two-byte cell of the 25 x 80 screen.
    for (uint16_t i = 0; i < 2000; ++i) {
        pc.memory.write16(pc::seg::color_video, uint16_t(i * 2), uint16_t(i * 40503u + 1));
    }
}

TEST(CloseWindow, OpenThenCloseLeavesTheScreenAsBefore) {
    struct Case {
        int16_t top, left, height, width, shadow, explode;
    };
    // The cases reach the screen's edges too: the first has its shadow left of column 1, and the
    // fourth spans columns 70 to 84 with a shadow row that would be row 26.
    for (Case c : {Case{1, 1, 3, 78, 1, 1}, Case{3, 4, 10, 13, 1, 1}, Case{5, 10, 4, 20, 2, 0},
                   Case{20, 70, 6, 15, 2, 1}, Case{6, 12, 5, 26, 0, 1}}) {
        ToolkitFixture f;
        console::Console console(f.h.pc);
        paint_distinct(f.h.pc);
        test::ScreenDump before = f.h.screen();
        open_window(f.h.pc, f.windows, c.top, c.left, c.height, c.width, blue, 1, c.shadow,
                    c.explode);
        // Without this check a window that was never drawn would pass the comparison after
        // closing.
        ASSERT_NE(f.h.screen(), before);
        close_window(f.h.pc, console, f.windows);
        EXPECT_EQ(f.h.screen().differences(before), (std::vector<std::pair<int, int>>{}))
            << c.top << "," << c.left;
        EXPECT_EQ(f.windows.window_depth, 0);
    }
}

TEST(CloseWindow, TwoWindowsClosedInReverseOrder) {
    ToolkitFixture f;
    console::Console console(f.h.pc);
    paint_distinct(f.h.pc);
    test::ScreenDump before = f.h.screen();
    open_window(f.h.pc, f.windows, 1, 1, 3, 78, blue, 1, 1, 1);
    test::ScreenDump with_header = f.h.screen();
    open_window(f.h.pc, f.windows, 3, 4, 10, 13, blue, 1, 1, 1);  // over the header's shadow
    close_window(f.h.pc, console, f.windows);
    // The second window's save holds part of the first window and its shadow, so closing it must
    // bring those back and not the bare screen.
    EXPECT_EQ(f.h.screen(), with_header);
    EXPECT_EQ(f.windows.window_depth, 1);
    close_window(f.h.pc, console, f.windows);
    EXPECT_EQ(f.h.screen(), before);
}

TEST(CloseWindow, RestoresOnlyTheSaveRectangle) {
    struct Case {
        int16_t shadow;
        int first_column, last_column, last_row;
    };
    // Window at row 4, column 10, height 5, width 20.
    for (Case c : {Case{1, 8, 29, 9}, Case{2, 10, 31, 9}, Case{0, 10, 29, 8}}) {
        ToolkitFixture f;
        console::Console console(f.h.pc);
        test::ScreenDump before = f.h.screen();
        open_window(f.h.pc, f.windows, 4, 10, 5, 20, blue, 1, c.shadow, 0);
        // Overwriting the whole screen while the window is open separates restored cells from
        // those left alone: the latter still show the X.
        video::QFILL(f.h.pc, 1, 1, 25, 80, 'X', 0x4F);
        close_window(f.h.pc, console, f.windows);
        test::ScreenDump s = f.h.screen();
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                bool inside =
                    row >= 4 && row <= c.last_row && col >= c.first_column && col <= c.last_column;
                const test::Cell expected = inside ? before.at(row, col) : test::Cell{'X', 0x4F};
                EXPECT_EQ(s.at(row, col), expected)
                    << "shadow " << c.shadow << " at " << row << "," << col;
            }
        }
    }
}

TEST(CloseWindow, SaveStartsStayAndAreReusedAtTheSameDepth) {
    ToolkitFixture f;
    console::Console console(f.h.pc);
    open_window(f.h.pc, f.windows, 1, 1, 3, 78, blue, 1, 1, 1);
    open_window(f.h.pc, f.windows, 3, 4, 10, 13, blue, 1, 1, 1);
    auto starts = [&] {
        std::vector<int16_t> out;
        for (const WindowRecord& w : f.windows.window_stack) {
            out.push_back(w.save_start);
        }
        return out;
    };
    const std::vector<int16_t> opened = starts();
    close_window(f.h.pc, console, f.windows);
    // Closing lowers the depth but leaves the save starts in place, so the next window at that
    // depth saves from 641 again.
    EXPECT_EQ(starts(), opened);
    open_window(f.h.pc, f.windows, 6, 12, 5, 26, 79, 1, 1, 1);
    EXPECT_EQ(f.windows.window_stack[2].save_start, 641);
    // The new window with its shadow takes 6 rows of 28 columns, which moves the next start to 641
    // + 336 + 1 = 978 in place of the earlier 972.
    EXPECT_EQ(f.windows.window_stack[3].save_start, 641 + 2 * 6 * 28 + 1);
}

TEST(CloseWindow, NoWindowToRemove) {
    ToolkitFixture f;
    console::Console console(f.h.pc);
    console.set_colors(14, 1);
    console.locate(10, 5);
    test::ScreenDump before = f.h.screen();
    close_window(f.h.pc, console, f.windows);
    EXPECT_EQ(f.windows.window_depth, 0);
    test::ScreenDump s = f.h.screen();
    EXPECT_EQ(s.text(10, 5, 23), "NO WINDOW TO REMOVE");
    EXPECT_EQ(s.attr(10, 5), console.attribute());
    EXPECT_EQ(console.row(), 11);
    EXPECT_EQ(console.column(), 1);
    std::vector<std::pair<int, int>> changed = s.differences(before);
    // The message has 19 characters, columns 5 to 23; its blanks count as changed too.
    EXPECT_EQ(changed.size(), 19u);
}

}  // namespace
}  // namespace voltab::window
