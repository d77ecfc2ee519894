/*
 * Checks open_window, draw_box and reset_windows through the headless screen, the probe's list of
 * written cells and the boxes reported to the toolkit's observer. Opening a window first saves the
 * cells it and its shadow will cover, then draws one box or a growing series, and records the
 * window on a stack counted from 1. The entry above the top already holds the save start for the
 * next window, so the tests read window_stack[depth + 1]. Refused windows must leave the stack,
 * the screen and the interrupt count as they were.
 */
#include "window/open_window.h"

#include <gtest/gtest.h>

#include "tests/video/video_probe.h"
#include "tests/window/window_test_support.h"

namespace voltab::window {
namespace {

using test::cell;

constexpr int16_t blue = 31;
// The low byte is the character and the high byte the attribute, so an untouched cell reads as
// character 0xFE with attribute 0x01.
constexpr uint16_t marker = 0x01FE;

// The frames of the opening animation, frames too small to draw included.
TEST(OpenWindow, ExplosionFrames) {
    struct Case {
        const char* name;
        Box window;
        std::vector<Box> frames;
    };
    // Rows grow by 2 a frame, one up and one down, and columns by 4 or 8, until a dimension
    // reaches the window's size and stays there while the other goes on. In "exit request" the
    // rows stop at 5 in the second frame while the columns run 8, 16, 24 and then 26, the last
    // step being cut to the window's width.
    const std::vector<Case> cases{
        {"menu",
         {3, 4, 10, 13},
         {{7, 8, 2, 5}, {6, 6, 4, 9}, {5, 4, 6, 13}, {4, 4, 8, 13}, {3, 4, 10, 13}}},
        {"header",
         {1, 1, 3, 78},
         {{1, 36, 3, 8},
          {1, 32, 3, 16},
          {1, 28, 3, 24},
          {1, 24, 3, 32},
          {1, 20, 3, 40},
          {1, 16, 3, 48},
          {1, 12, 3, 56},
          {1, 8, 3, 64},
          {1, 4, 3, 72},
          {1, 1, 3, 78}}},
        {"help level 1",
         {6, 13, 18, 65},
         {{14, 41, 2, 9},
          {13, 37, 4, 17},
          {12, 33, 6, 25},
          {11, 29, 8, 33},
          {10, 25, 10, 41},
          {9, 21, 12, 49},
          {8, 17, 14, 57},
          {7, 13, 16, 65},
          {6, 13, 18, 65}}},
        {"exit request",
         {6, 12, 5, 26},
         {{7, 21, 3, 8}, {6, 17, 5, 16}, {6, 13, 5, 24}, {6, 12, 5, 26}}},
        {"one cell", {10, 10, 1, 1}, {{10, 10, 1, 1}}},
    };
    for (const Case& c : cases) {
        ToolkitFixture f;
        const Box& w = c.window;
        ASSERT_TRUE(
            open_window(f.h.pc, f.windows, w.row, w.column, w.rows, w.columns, blue, 1, 1, 1));
        // The observer is told of a box even when it is too small to draw, so the two-row first
        // frames of "menu" and "help level 1" are in the list.
        EXPECT_EQ(f.boxes, c.frames) << c.name;
    }
}

// Equal save buffers show that the screen is saved once before the first frame; a save taken
// between frames would hold parts of the window itself.
TEST(OpenWindow, WithoutExplosionOneBoxAndTheSameSaveAndShadow) {
    ToolkitFixture exploding;
    ToolkitFixture at_once;
    open_window(exploding.h.pc, exploding.windows, 3, 4, 10, 13, blue, 1, 1, 1);
    open_window(at_once.h.pc, at_once.windows, 3, 4, 10, 13, blue, 1, 1, 0);
    EXPECT_EQ(at_once.boxes, (std::vector<Box>{{3, 4, 10, 13}}));
    EXPECT_EQ(at_once.h.screen(), exploding.h.screen());
    EXPECT_EQ(at_once.windows.save_buffer, exploding.windows.save_buffer);
    EXPECT_EQ(at_once.windows.window_stack[2].save_start,
              exploding.windows.window_stack[2].save_start);
}

TEST(OpenWindow, FirstFrameTooSmallDrawsNothing) {
    ToolkitFixture f;
    test::fill_screen(f.h.pc, marker);
    test::VideoProbe probe(f.h.pc);
    // Record which cells each frame writes by watching where the frames start.
    std::vector<size_t> writes_before_frame;
    BoxCallback watch([&](const Box&) { writes_before_frame.push_back(probe.writes().size()); });
    // This replaces the fixture's recorder, so f.boxes stays empty here; the callback runs before
    // a frame is drawn and therefore counts the writes of the frames before it.
    f.windows.box_observer = &watch;
    open_window(f.h.pc, f.windows, 6, 13, 18, 65, 94, 1, 1, 1);
    ASSERT_EQ(writes_before_frame.size(), 9u);
    EXPECT_EQ(writes_before_frame[0], 0u);
    EXPECT_EQ(writes_before_frame[1], 0u);  // the 2-row first frame wrote nothing
    // The second frame, 4 rows by 17 columns, is the first one large enough to write.
    EXPECT_GT(writes_before_frame[2], 0u);
}

TEST(OpenWindow, RecordsTheWindowAndItsSaveStart) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 1, 1, 3, 78, blue, 1, 1, 1);
    EXPECT_EQ(f.windows.window_depth, 1);
    const WindowRecord& w = f.windows.window_stack[1];
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.height, 3);
    EXPECT_EQ(w.width, 78);
    EXPECT_EQ(w.attribute, blue);
    EXPECT_EQ(w.frame_style, 1);
    EXPECT_EQ(w.shadow_side, 1);
    EXPECT_EQ(w.save_start, 0);
    // The header with its shadow takes 4 rows of 80 columns. The next start lies twice that number
    // of cells plus one further on, although a saved cell fills a single element of the buffer.
    EXPECT_EQ(f.windows.window_stack[2].save_start, 641);  // 2 * 4 * 80 + 1

    open_window(f.h.pc, f.windows, 3, 4, 10, 13, blue, 1, 1, 1);
    EXPECT_EQ(f.windows.window_stack[2].save_start, 641);
    // The 10 x 13 window grows to 11 x 15 with its shadow, so the next start is 641 + 330 + 1 =
    // 972.
    EXPECT_EQ(f.windows.window_stack[3].save_start, 641 + 2 * 11 * 15 + 1);
}

// The cells saved are the screen before any drawing, the lower window's shadow included.
TEST(OpenWindow, SavesTheScreenBeforeDrawing) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 3, 10, 5, 10, blue, 1, 2, 0);  // shadow at columns 20-21
    test::ScreenDump before = f.h.screen();
    open_window(f.h.pc, f.windows, 4, 18, 5, 10, 79, 1, 1, 1);
    const WindowRecord& w = f.windows.window_stack[2];
    Box save = save_rectangle(w);
    // Shadow side 1 moves the left edge from column 18 to 16 and adds two columns and one row. The
    // rectangle thus takes in columns 16 to 19 of the lower window and its shadow at columns 20
    // and 21.
    ASSERT_EQ(save, (Box{4, 16, 6, 12}));
    for (int r = 0; r < save.rows; ++r) {
        for (int c = 0; c < save.columns; ++c) {
            // Saved cells lie row by row, 12 to a row, with the character in the low byte and the
            // attribute in the high byte.
            test::Cell saved{
                uint8_t(f.windows.save_buffer[size_t(w.save_start + r * 12 + c)]),
                uint8_t(f.windows.save_buffer[size_t(w.save_start + r * 12 + c)] >> 8)};
            EXPECT_EQ(saved, before.at(4 + r, 16 + c)) << r << "," << c;
        }
    }
    EXPECT_EQ(before.at(4, 20), (test::Cell{' ', 0}));  // a shadow cell of the lower window
}

// Compares the full list of writes, so both the order and the absence of repeated writes are
// fixed: top row, left side, right side, bottom row, then the blank inside row by row. The box of
// 4 x 6 gives 6 + 4 + 6 + 8 = 24 writes.
TEST(DrawBox, OrderOfWrites) {
    test::HeadlessPc h;
    test::fill_screen(h.pc, marker);
    test::VideoProbe probe(h.pc);
    draw_box(h.pc, 5, 10, 4, 6, blue, 1);
    std::vector<int> expected{cell(5, 10)};
    for (int col = 11; col <= 14; ++col) {
        expected.push_back(cell(5, col));
    }
    expected.push_back(cell(5, 15));
    expected.insert(expected.end(), {cell(6, 10), cell(7, 10), cell(6, 15), cell(7, 15)});
    expected.push_back(cell(8, 10));
    for (int col = 11; col <= 14; ++col) {
        expected.push_back(cell(8, col));
    }
    expected.push_back(cell(8, 15));
    for (int row = 6; row <= 7; ++row) {
        for (int col = 11; col <= 14; ++col) {
            expected.push_back(cell(row, col));
        }
    }
    EXPECT_EQ(probe.writes(), expected);
    test::ScreenDump s = h.screen();
    EXPECT_EQ(s.text(5, 10, 15), "\xDA\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(s.text(6, 10, 15), "\xB3    \xB3");
    EXPECT_EQ(s.text(8, 10, 15), "\xC0\xC4\xC4\xC4\xC4\xD9");
    EXPECT_EQ(s.attr(7, 12), blue);
}

TEST(DrawBox, FrameStyles) {
    struct Case {
        int16_t style;
        const char* top;     // row 1 of a 3 x 4 box
        const char* middle;  // row 2
        const char* bottom;  // row 3
    };
    // Styles outside 1 to 5 still fill the box, with blanks in the given attribute, rather than
    // leaving the screen alone. Style 5 differs from style 2 in the top left corner alone.
    const std::vector<Case> cases{
        {1, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
        {2, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
        {3, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
        {4, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
        {5, "\x11\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
        {0, "    ", "    ", "    "},
        {6, "    ", "    ", "    "},
        {-1, "    ", "    ", "    "},
    };
    for (const Case& c : cases) {
        test::HeadlessPc h;
        test::fill_screen(h.pc, marker);
        draw_box(h.pc, 2, 2, 3, 4, 94, c.style);
        test::ScreenDump s = h.screen();
        EXPECT_EQ(s.text(2, 2, 5), c.top) << c.style;
        EXPECT_EQ(s.text(3, 2, 5), c.middle) << c.style;
        EXPECT_EQ(s.text(4, 2, 5), c.bottom) << c.style;
        for (int row = 2; row <= 4; ++row) {
            for (int col = 2; col <= 5; ++col) {
                EXPECT_EQ(s.attr(row, col), 94) << c.style;
            }
        }
        EXPECT_EQ(s.at(2, 6).attr, 0x01) << c.style;  // nothing beyond the box
    }
}

TEST(DrawBox, TwoRowsOrColumnsOrFewerDrawNothing) {
    for (Box b : {Box{3, 3, 2, 10}, Box{3, 3, 10, 2}, Box{3, 3, 1, 1}, Box{3, 3, 0, 5}}) {
        test::HeadlessPc h;
        draw_box(h.pc, b.row, b.column, b.rows, b.columns, blue, 1);
        // A box needs at least three rows and three columns; below that draw_box returns before it
        // issues an interrupt.
        EXPECT_EQ(h.pc.interrupts_issued(), 0u);
    }
}

// Where a shadow falls, in black blanks: two columns beside the window from its second row
// down and one row under it, both two columns towards the shadow's side. Positions run on
// linearly, so a shadow past the left or right edge wraps onto the row above or below; past
// the bottom row it is left out. Nothing else outside the window changes.
TEST(Shadow, FallsBesideAndBelowTheWindow) {
    struct Case {
        const char* name;
        Box window;
        int16_t side;
        std::vector<Box> shadow;
    };
    // For "right" the window covers rows 5 to 8 and columns 10 to 29, so the side strip is columns
    // 30 and 31 of rows 6 to 8, and the strip below is row 9 from column 12 to 31. For the window
    // at column 1, columns -1 and 0 of rows 11 to 14 are columns 79 and 80 of rows 10 to 13, which
    // is why that box starts beside the window's first row.
    const Case cases[] = {
        {"right", {5, 10, 4, 20}, 2, {{6, 30, 3, 2}, {9, 12, 1, 20}}},
        {"left", {8, 30, 5, 12}, 1, {{9, 28, 4, 2}, {13, 28, 1, 12}}},
        {"left of column 1: onto the right edge of the rows above",
         {10, 1, 4, 30},
         1,
         {{10, 79, 4, 2}, {14, 1, 1, 28}}},
        {"right of column 80: onto the left edge of the rows below",
         {10, 61, 4, 20},
         2,
         {{12, 1, 3, 2}, {14, 63, 1, 18}, {15, 1, 1, 2}}},
        {"below the bottom row: left out", {22, 10, 4, 20}, 2, {{23, 30, 3, 2}}},
        {"no shadow", {5, 10, 4, 20}, 0, {}},
    };
    const test::Cell black{' ', 0};
    const test::Cell untouched{uint8_t(marker), uint8_t(marker >> 8)};
    auto inside = [](const Box& b, int row, int col) {
        return row >= b.row && row < b.row + b.rows && col >= b.column &&
               col < b.column + b.columns;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolkitFixture f;
        test::fill_screen(f.h.pc, marker);
        const Box& w = c.window;
        ASSERT_TRUE(
            open_window(f.h.pc, f.windows, w.row, w.column, w.rows, w.columns, blue, 1, c.side, 1));
        test::ScreenDump s = f.h.screen();
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                bool in_shadow = false;
                for (const Box& b : c.shadow) {
                    in_shadow = in_shadow || inside(b, row, col);
                }
                if (in_shadow) {
                    EXPECT_EQ(s.at(row, col), black) << row << "," << col;
                } else if (!inside(w, row, col)) {
                    // The marker fill makes a stray blank visible here; on an empty screen it
                    // could go unnoticed.
                    EXPECT_EQ(s.at(row, col), untouched) << row << "," << col;
                }
            }
        }
        // The loop skips cells inside the window, so these two corners show that the frame is
        // there and that the shadow did not run over it.
        EXPECT_EQ(s.ch(w.row, w.column), 0xDA);
        EXPECT_EQ(s.ch(w.row + w.rows - 1, w.column + w.columns - 1), 0xD9);
    }
}

// Limits of the stack and the buffer: such a window is refused and nothing changes.
TEST(OpenWindow, FullStackRefusesTheWindow) {
    ToolkitFixture f;
    // One-cell windows without a shadow move the save start by 3 each, so 49 of them stay far
    // below the end of the buffer and the stack is what fills up.
    for (int n = 1; n <= 49; ++n) {
        ASSERT_TRUE(open_window(f.h.pc, f.windows, int16_t(n % 25 + 1), 1, 1, 1, blue, 0, 0, 0));
    }
    EXPECT_EQ(f.windows.window_depth, 49);
    const WindowRecord top_entry = f.windows.window_stack[50];
    test::ScreenDump before = f.h.screen();
    uint64_t interrupts = f.h.pc.interrupts_issued();
    EXPECT_FALSE(open_window(f.h.pc, f.windows, 10, 10, 5, 5, blue, 1, 1, 1));
    EXPECT_EQ(f.windows.window_depth, 49);
    EXPECT_EQ(f.windows.window_stack[50].save_start, top_entry.save_start);
    // A top of 0 in entry 50 shows that the refused window's record was not partly filled in.
    EXPECT_EQ(f.windows.window_stack[50].top, 0);
    EXPECT_EQ(f.h.screen(), before);
    EXPECT_EQ(f.h.pc.interrupts_issued(), interrupts);
}

TEST(OpenWindow, WindowPastTheSaveBufferIsRefused) {
    ToolkitFixture f;
    ASSERT_TRUE(open_window(f.h.pc, f.windows, 1, 1, 25, 80, blue, 1, 0, 0));  // saves 0..1999
    ASSERT_TRUE(open_window(f.h.pc, f.windows, 1, 1, 25, 80, 79, 1, 0, 0));    // 4001..6000
    // Two full screens of 2000 cells move the start by 4001 each. The refusal below must leave
    // this start alone, as the last window relies on it.
    EXPECT_EQ(f.windows.window_stack[3].save_start, 8002);
    test::ScreenDump before = f.h.screen();
    // 8002 + 2000 cells would end at index 10001.
    EXPECT_FALSE(open_window(f.h.pc, f.windows, 1, 1, 25, 80, 94, 1, 0, 0));
    EXPECT_EQ(f.windows.window_depth, 2);
    EXPECT_EQ(f.h.screen(), before);
    // One cell fewer fits exactly, ending at index 10000.
    EXPECT_TRUE(open_window(f.h.pc, f.windows, 1, 1, 1, 1999, 94, 0, 0, 0));
    EXPECT_EQ(f.windows.window_depth, 3);
}

TEST(OpenWindow, UnusableGeometryIsRefused) {
    ToolkitFixture f;
    EXPECT_FALSE(open_window(f.h.pc, f.windows, 5, 5, 0, 10, blue, 1, 0, 1));
    EXPECT_FALSE(open_window(f.h.pc, f.windows, 5, 5, 10, 0, blue, 1, 0, 1));
    // The 3000 cells would fit in the empty buffer, but the columns would run to 32999, past the
    // 32767 an int16_t can hold.
    EXPECT_FALSE(open_window(f.h.pc, f.windows, 5, 32000, 3, 1000, blue, 1, 0, 1));
    // A toolkit whose allocate() was not called has no buffer to save into, so even a small window
    // is refused.
    WindowToolkit unallocated;
    EXPECT_FALSE(open_window(f.h.pc, unallocated, 5, 5, 3, 3, blue, 1, 0, 1));
    EXPECT_EQ(f.windows.window_depth, 0);
    EXPECT_EQ(unallocated.window_depth, 0);
    EXPECT_EQ(f.h.pc.interrupts_issued(), 0u);
}

TEST(ResetWindows, ForgetsEveryWindow) {
    ToolkitFixture f;
    open_window(f.h.pc, f.windows, 1, 1, 3, 78, blue, 1, 1, 1);
    open_window(f.h.pc, f.windows, 3, 4, 10, 13, blue, 1, 1, 1);
    test::ScreenDump drawn = f.h.screen();
    reset_windows(f.windows);
    EXPECT_EQ(f.windows.window_depth, 0);
    // Resetting drops the records without putting back the saved cells; the windows stay on the
    // screen until something is drawn over them.
    EXPECT_EQ(f.h.screen(), drawn);
    for (const WindowRecord& w : f.windows.window_stack) {
        EXPECT_EQ(w.save_start, 0);
    }
    open_window(f.h.pc, f.windows, 3, 4, 10, 13, blue, 1, 1, 1);
    // The same menu window that was second before is now the first, so it saves from 0 and the
    // next start is 330 + 1 = 331.
    EXPECT_EQ(f.windows.window_stack[1].save_start, 0);
    EXPECT_EQ(f.windows.window_stack[2].save_start, 2 * 11 * 15 + 1);
}

// Many redraws of the main screen's two windows keep the stack within bounds.
TEST(ResetWindows, EndlessSessionStaysWithinLimits) {
    ToolkitFixture f;
    for (int round = 0; round < 100; ++round) {
        // Without this call the rounds would add up: one takes 641 + 331 = 972 elements, so after
        // ten the header would start at 9720 and its 320 cells would run past index 10000.
        reset_windows(f.windows);
        ASSERT_TRUE(open_window(f.h.pc, f.windows, 1, 1, 3, 78, blue, 1, 1, 0));
        ASSERT_TRUE(open_window(f.h.pc, f.windows, 3, 4, 10, 13, blue, 1, 1, 0));
    }
    EXPECT_EQ(f.windows.window_depth, 2);
}

}  // namespace
}  // namespace voltab::window
