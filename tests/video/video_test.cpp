#include "video/video.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "tests/video/video_probe.h"

namespace voltab::video {
namespace {

using test::cell;
using test::HeadlessPc;
using test::VideoProbe;

constexpr uint16_t marker = 0x01FE;  // a cell no test writes
constexpr int16_t white_on_blue = 0x1F;

std::vector<int> span_of(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) {
        out.push_back(i);
    }
    return out;
}

TEST(DirectVideo, EmptyTextTouchesNothing) {
    HeadlessPc h;
    test::ScreenDump before = h.screen();
    QPRINT(h.pc, 1, 1, "", white_on_blue);
    QPRINTC(h.pc, 1, 1, 80, "", white_on_blue);
    EXPECT_EQ(h.pc.interrupts_issued(), 0u);
    EXPECT_EQ(h.pc.crt().reads(), 0u);
    EXPECT_EQ(h.screen(), before);
}

TEST(DirectVideo, TextBytesAreWrittenUnchangedWithLowByteOfAttribute) {
    HeadlessPc h;
    const std::string text("A\0\r\a\nZ", 6);
    QPRINT(h.pc, 3, 5, text, int16_t(0x7F4E));
    test::ScreenDump s = h.screen();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.ch(3, 5 + i), uint8_t(text[size_t(i)])) << i;
        EXPECT_EQ(s.attr(3, 5 + i), 0x4E) << i;
    }
    EXPECT_EQ(s.ch(3, 11), ' ');  // not cut at the 0 byte, and no further
}

TEST(DirectVideo, OneHandshakePerCellWithInterruptsHeldOff) {
    HeadlessPc h;
    VideoProbe probe(h.pc);
    QPRINT(h.pc, 1, 1, "HELLO", white_on_blue);
    EXPECT_EQ(probe.reads(), 2u * 5);
    QFILL(h.pc, 1, 1, 25, 80, ' ', 7);
    EXPECT_EQ(probe.reads(), 2u * 5 + 2u * 2000);
    EXPECT_FALSE(probe.polled_with_interrupts_on());
    EXPECT_TRUE(h.pc.regs.interrupts_enabled());
    EXPECT_EQ(h.pc.interrupts_issued(), 2u);  // one mode query per call
}

TEST(DirectVideo, FillOfWholeScreen) {
    HeadlessPc h;
    QFILL(h.pc, 1, 1, 25, 80, int16_t(0x1232), int16_t(0x0507));
    const test::ScreenDump screen = h.screen();
    for (const test::Cell& c : screen.cells()) {
        ASSERT_EQ(c, (test::Cell{0x32, 0x07}));
    }
}

// The cells a routine writes, in the order it writes them (one handshake each), and what they
// then hold; every other cell keeps what it had. Positions run on linearly: past column 80 a
// row goes on in the next, before column 1 it starts in the one above, and a rectangle's rows
// start 80 cells apart.
TEST(DirectVideo, CellsAreWrittenInOrder) {
    struct Case {
        std::string name;
        std::function<void(pc::Pc&)> draw;
        std::vector<int> cells;
        std::string text;  // the characters of those cells, in the same order
        uint8_t attr;
    };
    auto centred = [](int16_t left, int16_t right, int length, int first_column) {
        return Case{
            "centred",
            [=](pc::Pc& pc) { QPRINTC(pc, 2, left, right, std::string(size_t(length), 'x'), 7); },
            span_of(cell(2, first_column), cell(2, first_column + length - 1)),
            std::string(size_t(length), 'x'), 7};
    };
    const Case cases[] = {
        {"text past column 80",
         [](pc::Pc& pc) { QPRINT(pc, 1, 78, "ABCDE", white_on_blue); },
         {cell(1, 78), cell(1, 79), cell(1, 80), cell(2, 1), cell(2, 2)},
         "ABCDE",
         white_on_blue},
        {"a fill from column -1", [](pc::Pc& pc) { QFILL(pc, 4, -1, 1, 78, ' ', 0); },
         span_of(cell(3, 79), cell(4, 76)), std::string(78, ' '), 0},
        {"a rectangle over the right edge",
         [](pc::Pc& pc) { QFILL(pc, 2, 79, 2, 3, '#', 7); },
         {cell(2, 79), cell(2, 80), cell(3, 1), cell(3, 79), cell(3, 80), cell(4, 1)},
         "######",
         7},
        centred(1, 80, 4, 38),
        centred(1, 80, 5, 38),
        centred(5, 10, 2, 6),
        centred(1, 79, 4, 38),     // odd sum: same middle, column 40
        centred(257, 336, 4, 38),  // only the low bytes of the columns count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.text);
        HeadlessPc h;
        test::fill_screen(h.pc, marker);
        VideoProbe probe(h.pc);
        c.draw(h.pc);
        EXPECT_EQ(probe.writes(), c.cells);
        ASSERT_EQ(c.text.size(), c.cells.size());
        std::vector<test::Cell> expected(2000, test::Cell{uint8_t(marker), uint8_t(marker >> 8)});
        for (size_t i = 0; i < c.cells.size(); ++i) {
            expected[size_t(c.cells[i])] = test::Cell{uint8_t(c.text[i]), c.attr};
        }
        EXPECT_EQ(h.screen().cells(), expected);
    }
}

TEST(DirectVideo, SaveLayoutIsRowByRowCharacterLowAttributeHigh) {
    HeadlessPc h;
    for (int row = 5; row <= 6; ++row) {
        for (int col = 10; col <= 12; ++col) {
            h.pc.memory.write16(pc::seg::color_video, uint16_t(cell(row, col) * 2),
                                uint16_t(((row * 16 + col) << 8) | ('a' + col - 10)));
        }
    }
    std::array<uint16_t, 8> buffer{};
    buffer.fill(0xAAAA);
    QSAVE(h.pc, 5, 10, 2, 3, buffer.data() + 1);
    EXPECT_EQ(buffer, (std::array<uint16_t, 8>{0xAAAA, 0x5A61, 0x5B62, 0x5C63, 0x6A61, 0x6B62,
                                               0x6C63, 0xAAAA}));
}

TEST(DirectVideo, RestoreAfterDrawingPutsBackEveryCell) {
    HeadlessPc h;
    for (uint16_t i = 0; i < 2000; ++i) {
        h.pc.memory.write16(pc::seg::color_video, uint16_t(i * 2), uint16_t(i * 7919));
    }
    test::ScreenDump before = h.screen();
    std::array<uint16_t, 4 * 81> buffer{};
    QSAVE(h.pc, 10, 0, 4, 81, buffer.data());
    QFILL(h.pc, 9, 1, 6, 80, 'X', 0x4F);
    QPRINT(h.pc, 11, 40, "scribble", 0x1E);
    QREST(h.pc, 10, 0, 4, 81, buffer.data());
    test::ScreenDump after = h.screen();
    for (int row = 10; row <= 13; ++row) {
        for (int col = 1; col <= 80; ++col) {
            EXPECT_EQ(after.at(row, col), before.at(row, col)) << row << "," << col;
        }
    }
    EXPECT_EQ(after.ch(9, 79), 'X');  // outside the rectangle: left as drawn
}

// Cells before the first and after the last screen cell are skipped, but still paced.
TEST(DirectVideo, CellsOffTheScreenAreNeitherReadNorWritten) {
    HeadlessPc h;
    auto& mem = h.pc.memory;
    const uint32_t page_start = pc::Memory::linear(pc::seg::color_video, 0);
    const uint32_t page_end = pc::Memory::linear(pc::seg::color_video, 4000);
    for (uint32_t i = 0; i < 16; ++i) {
        mem.raw()[page_start - 1 - i] = 0x5A;
        mem.raw()[page_end + i] = 0x5A;
    }
    test::fill_screen(h.pc, marker);
    VideoProbe probe(h.pc);

    QFILL(h.pc, 1, -1, 1, 4, '#', 7);
    QFILL(h.pc, 25, 79, 1, 5, '#', 7);
    QPRINT(h.pc, 0, 1, "row zero", 7);
    QPRINT(h.pc, 26, 1, "row 26", 7);
    EXPECT_EQ(probe.writes(),
              (std::vector<int>{cell(1, 1), cell(1, 2), cell(25, 79), cell(25, 80)}));
    EXPECT_EQ(probe.reads(), 2u * (4 + 5 + 8 + 6));

    std::array<uint16_t, 4> saved{};
    saved.fill(0xAAAA);
    QSAVE(h.pc, 1, -1, 1, 4, saved.data());
    EXPECT_EQ(saved, (std::array<uint16_t, 4>{off_screen_cell, off_screen_cell, 0x0723, 0x0723}));
    const std::array<uint16_t, 4> restore{0x1111, 0x2222, 0x3333, 0x4444};
    QREST(h.pc, 1, -1, 1, 4, restore.data());
    QREST(h.pc, 25, 79, 1, 4, restore.data());
    EXPECT_EQ(h.screen().at(1, 1), (test::Cell{0x33, 0x33}));
    EXPECT_EQ(h.screen().at(25, 80), (test::Cell{0x22, 0x22}));

    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(mem.raw()[page_start - 1 - i], 0x5A);
        EXPECT_EQ(mem.raw()[page_end + i], 0x5A);
    }
}

TEST(DirectVideo, MonochromeModeUsesB000AndPort3BA) {
    HeadlessPc h(pc::Adapter::mono);
    test::fill_screen(h.pc, marker, pc::seg::color_video);
    QPRINT(h.pc, 1, 1, "MONO", 0x07);
    QFILL(h.pc, 2, 1, 1, 3, '=', 0x70);
    EXPECT_GT(h.pc.crt().reads(), 0u);
    EXPECT_EQ(h.screen().text(1, 1, 4), "MONO");  // the dump follows the mode: B000h
    EXPECT_EQ(h.screen().at(2, 3), (test::Cell{'=', 0x70}));
    EXPECT_EQ(h.pc.memory.read16(pc::seg::color_video, 0), marker);
}

TEST(DirectVideo, ModeIsAskedOnEveryCall) {
    HeadlessPc h;  // colour adapter; the BIOS mode is switched under it
    VideoProbe mono_probe(h.pc, pc::port::mono_status, pc::seg::mono_video);
    h.pc.memory.write8(pc::seg::bios_data, pc::bda::video_mode, 7);
    QPRINT(h.pc, 1, 1, "M", 0x07);
    EXPECT_EQ(mono_probe.reads(), 2u);
    EXPECT_EQ(h.pc.memory.read8(pc::seg::mono_video, 0), 'M');
    EXPECT_EQ(h.pc.crt().reads(), 0u);

    h.pc.memory.write8(pc::seg::bios_data, pc::bda::video_mode, 3);
    QPRINT(h.pc, 1, 1, "C", 0x07);
    EXPECT_EQ(mono_probe.reads(), 2u);
    EXPECT_GT(h.pc.crt().reads(), 0u);
    EXPECT_EQ(h.pc.memory.read8(pc::seg::color_video, 0), 'C');
}

TEST(DirectVideo, StatusPortThatNeverChangesDoesNotHang) {
    HeadlessPc h;  // mode 7 on a colour adapter: nothing answers port 3BAh, it reads FFh
    h.pc.memory.write8(pc::seg::bios_data, pc::bda::video_mode, 7);
    QPRINT(h.pc, 1, 1, "!", 0x07);
    EXPECT_EQ(h.pc.memory.read8(pc::seg::mono_video, 0), '!');
}

TEST(DirectVideo, ModeWithoutEightyColumnsIsLeftAlone) {
    HeadlessPc h;
    h.pc.memory.write16(pc::seg::bios_data, pc::bda::video_columns, 40);
    test::ScreenDump before = h.screen();
    std::array<uint16_t, 2> saved{0xAAAA, 0xAAAA};
    QPRINT(h.pc, 1, 1, "forty", 7);
    QFILL(h.pc, 1, 1, 2, 2, '#', 7);
    QSAVE(h.pc, 1, 1, 1, 2, saved.data());
    EXPECT_EQ(h.pc.crt().reads(), 0u);
    EXPECT_EQ(h.screen(), before);
    EXPECT_EQ(saved, (std::array<uint16_t, 2>{0xAAAA, 0xAAAA}));
}

TEST(DirectVideo, AxAndBxAreGivenBack) {
    HeadlessPc h;
    h.pc.regs.ax.x = 0x1234;
    h.pc.regs.bx.x = 0x5678;
    QPRINT(h.pc, 1, 1, "x", 7);
    std::array<uint16_t, 1> saved{};
    QSAVE(h.pc, 1, 1, 1, 1, saved.data());
    EXPECT_EQ(h.pc.regs.ax.x, 0x1234);
    EXPECT_EQ(h.pc.regs.bx.x, 0x5678);
}

}  // namespace
}  // namespace voltab::video
