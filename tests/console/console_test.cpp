#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/headless.h"

namespace voltab::console {
namespace {

using test::HeadlessPc;
using test::ScreenDump;

constexpr uint16_t bda_cursor = 0x0050;

// Every row filled with its own letter (row 1 'A' ... row 25 'Y') in attribute 07h, written
// straight into video memory so that no console rule is involved.
void fill_rows(pc::Pc& pc) {
    uint16_t segment = pc.video_segment();
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            uint16_t offset = uint16_t(((row - 1) * 80 + (col - 1)) * 2);
            pc.memory.write8(segment, offset, uint8_t('A' + row - 1));
            pc.memory.write8(segment, uint16_t(offset + 1), 0x07);
        }
    }
}

std::string row_of(char ch) {
    return std::string(80, ch);
}

struct CursorCase {
    const char* name;
    int row, col;
    std::string text;
    LineEnd line_end;
    int end_row, end_col;
};

TEST(ConsolePrint, CursorMovesByTheRules) {
    const std::vector<CursorCase> cases = {
        {"within a row", 3, 5, "abc", LineEnd::no, 3, 8},
        {"line end", 3, 5, "abc", LineEnd::yes, 4, 1},
        {"empty line", 1, 1, "", LineEnd::yes, 2, 1},
        {"writing column 80 moves on at once", 3, 78, "abc", LineEnd::no, 4, 1},
        {"past column 80 goes on in column 1", 3, 79, "abcd", LineEnd::no, 4, 3},
        {"a full row and a line end take two rows", 3, 1, std::string(80, 'x'), LineEnd::yes, 5, 1},
        {"wrap on row 24 scrolls and stays on 24", 24, 79, "abc", LineEnd::no, 24, 2},
        {"line end on row 24 stays on 24", 24, 1, "abc", LineEnd::yes, 24, 1},
        {"line end on row 25 goes back to column 1", 25, 5, "abc", LineEnd::yes, 25, 1},
        {"row 25 never leaves column 80", 25, 78, "abcde", LineEnd::no, 25, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPc h;
        Console con(h.pc);
        con.locate(c.row, c.col);
        con.print(c.text, c.line_end);
        EXPECT_EQ(con.row(), c.end_row);
        EXPECT_EQ(con.column(), c.end_col);
        EXPECT_EQ(h.pc.memory.read16(pc::seg::bios_data, bda_cursor),
                  (c.end_col - 1) | ((c.end_row - 1) << 8));
    }
}

TEST(ConsolePrint, WritesCellsInTheCurrentColoursAndWraps) {
    HeadlessPc h;
    Console con(h.pc);
    con.set_colors(14, 1);
    con.locate(3, 79);
    con.print("abcd", LineEnd::no);
    ScreenDump s = h.screen();
    EXPECT_EQ(s.text(3, 79, 80), "ab");
    EXPECT_EQ(s.text(4, 1, 2), "cd");
    EXPECT_EQ(s.attr(3, 79), 0x1E);
    EXPECT_EQ(s.attr(4, 2), 0x1E);
    EXPECT_EQ(s.at(4, 3), (test::Cell{0x20, 0x07}));  // untouched power-on blank
}

TEST(ConsolePrint, ControlBytesAreGlyphs) {
    HeadlessPc h;
    Console con(h.pc);
    const std::string bytes = {'\0', '\a', '\b', '\t', '\n', '\r', '\x1b', '\xff'};
    con.locate(5, 10);
    con.print(bytes, LineEnd::no);
    EXPECT_EQ(h.screen().text(5, 10, 17), bytes);
    EXPECT_EQ(con.row(), 5);
    EXPECT_EQ(con.column(), 18);
}

TEST(ConsolePrint, OverflowOnRow25OverwritesColumn80Only) {
    HeadlessPc h;
    fill_rows(h.pc);
    ScreenDump before = h.screen();
    Console con(h.pc);
    con.locate(25, 78);
    con.print("abcde", LineEnd::no);
    ScreenDump s = h.screen();
    EXPECT_EQ(s.text(25, 76, 80), "YYabe");
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(s.text(row), before.text(row)) << "row " << row;
    }
}

TEST(ConsoleScroll, RowsOneTo24ScrollAndRow25Stays) {
    struct Case {
        const char* name;
        int col;
        std::string text;
        LineEnd line_end;
    };
    const std::vector<Case> cases = {
        {"line end on row 24", 1, "X", LineEnd::yes},
        {"wrap on row 24", 80, "X", LineEnd::no},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPc h;
        fill_rows(h.pc);
        Console con(h.pc);
        con.set_colors(14, 1);
        con.locate(24, c.col);
        con.print(c.text, c.line_end);
        ScreenDump s = h.screen();
        EXPECT_EQ(s.text(1), row_of('B'));
        EXPECT_EQ(s.text(22), row_of('W'));
        std::string old_24 = row_of('X');
        old_24[size_t(c.col - 1)] = 'X';
        EXPECT_EQ(s.text(23), old_24);
        EXPECT_EQ(s.text(24), row_of(' '));
        EXPECT_EQ(s.attr(24, 1), 0x1E);
        EXPECT_EQ(s.attr(24, 80), 0x1E);
        EXPECT_EQ(s.text(25), row_of('Y'));
        EXPECT_EQ(s.attr(25, 1), 0x07);
    }
}

TEST(ConsoleScroll, OutputOnRow25NeverScrolls) {
    HeadlessPc h;
    fill_rows(h.pc);
    ScreenDump before = h.screen();
    Console con(h.pc);
    con.locate(25, 1);
    con.print(std::string(200, 'z'), LineEnd::yes);
    con.new_line();
    con.move_to_column(38);
    ScreenDump s = h.screen();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(s.text(row), before.text(row)) << "row " << row;
    }
    EXPECT_EQ(con.row(), 25);
    EXPECT_EQ(con.column(), 38);
}

TEST(ConsoleScroll, ATallListScrollsOnePerLine) {
    HeadlessPc h;
    Console con(h.pc);
    con.locate(4, 1);
    for (int i = 0; i < 24; ++i) {
        con.print("line " + std::to_string(i));
    }
    // 24 lines from row 4: lines 20 to 23 ended on row 24, so four scrolls.
    ScreenDump s = h.screen();
    EXPECT_EQ(s.text(1, 1, 7), "line 1 ");
    EXPECT_EQ(s.text(23, 1, 7), "line 23");
    EXPECT_EQ(s.text(24), row_of(' '));
    EXPECT_EQ(con.row(), 24);
}

TEST(ConsoleClear, BlanksEveryCellInTheCurrentColours) {
    HeadlessPc h;
    fill_rows(h.pc);
    Console con(h.pc);
    con.set_colors(2, 0);
    con.locate(10, 10);
    con.clear_screen();
    ScreenDump s = h.screen();
    for (const auto& cell : s.cells()) {
        ASSERT_EQ(cell, (test::Cell{0x20, 0x02}));
    }
    EXPECT_EQ(con.row(), 1);
    EXPECT_EQ(con.column(), 1);
}

TEST(ConsoleLocate, ClampsToTheScreen) {
    HeadlessPc h;
    Console con(h.pc);
    con.locate(0, -3);
    EXPECT_EQ(con.row(), 1);
    EXPECT_EQ(con.column(), 1);
    con.locate(30, 99);
    EXPECT_EQ(con.row(), 25);
    EXPECT_EQ(con.column(), 80);
}

TEST(ConsoleMoveToColumn, BlanksUpToTheColumnOrEndsTheLineFirst) {
    struct Case {
        const char* name;
        int row, col, n;
        int end_row;
        int first_blank;  // first column of the end row that is blanked
        char under;       // what then lies under the cursor
    };
    const std::vector<Case> cases = {
        {"far left of n", 5, 1, 22, 5, 1, 'E'},
        {"just left of n", 5, 37, 38, 5, 37, 'E'},
        {"at n", 5, 38, 38, 6, 1, 'F'},
        {"past n", 5, 40, 38, 6, 1, 'F'},
        {"at n on row 24 scrolls", 24, 38, 38, 24, 1, ' '},
        {"n of 1 at column 1 is a line end", 5, 1, 1, 6, 1, 'F'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPc h;
        fill_rows(h.pc);
        Console con(h.pc);
        con.locate(c.row, c.col);
        con.move_to_column(c.n);
        EXPECT_EQ(con.row(), c.end_row);
        EXPECT_EQ(con.column(), c.n);
        ScreenDump s = h.screen();
        int n_blanks = c.n - c.first_blank;
        EXPECT_EQ(s.text(c.end_row, c.first_blank, c.n - 1), std::string(size_t(n_blanks), ' '));
        // The cell under the cursor is left alone.
        EXPECT_EQ(s.ch(c.end_row, c.n), c.under);
    }
}

TEST(ConsoleMoveToColumn, ColumnIsClamped) {
    HeadlessPc h;
    Console con(h.pc);
    con.locate(5, 70);
    con.move_to_column(200);
    EXPECT_EQ(con.row(), 5);
    EXPECT_EQ(con.column(), 80);
}

TEST(ConsoleNumbers, PlainNumbers) {
    struct Case {
        int64_t value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, " 0 "},
        {5, " 5 "},
        {-5, "-5 "},
        {259, " 259 "},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Console::number_text(c.value), c.text) << c.value;
    }
}

TEST(ConsoleNumbers, ErrorLineHasTwoBlanksBeforeReturned) {
    HeadlessPc h;
    Console con(h.pc);
    con.set_colors(12, 0);
    con.locate(7, 1);
    con.print("Error", LineEnd::no);
    con.print_number(259);
    con.print(" returned by the routine!");
    EXPECT_EQ(h.screen().text(7, 1, 35), "Error 259  returned by the routine!");
    EXPECT_EQ(h.screen().attr(7, 35), 0x0C);
    EXPECT_EQ(con.row(), 8);
}

TEST(ConsolePictures, Texts) {
    struct Case {
        double value;
        Picture picture;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {20'480'000, Picture::eleven, " 20,480,000"},
        {0, Picture::eleven, "          0"},
        {999, Picture::eleven, "        999"},
        {1000, Picture::eleven, "      1,000"},
        {999'999'999, Picture::eleven, "999,999,999"},
        {1'000'000'000, Picture::eleven, "%1000000000"},
        {82'550'587'392.0, Picture::eleven, "%82550587392"},
        {281'474'976'710'655.0, Picture::eleven, "%281474976710655"},
        {1'000'000'000, Picture::fifteen, "  1,000,000,000"},
        {999'999'999'999.0, Picture::fifteen, "999,999,999,999"},
        // Without its commas the overflow is narrower than this field: it stays right-aligned.
        {1'000'000'000'000.0, Picture::fifteen, " %1000000000000"},
        {281'474'976'710'655.0, Picture::fifteen, "%281474976710655"},
        // Sums arrive as single-precision values.
        {double(float(16'777'217)), Picture::fifteen, "     16,777,216"},
        // Rounding is half away from zero; a negative value that rounds to 0 is 0.
        {2.5, Picture::eleven, "          3"},
        {2.4999, Picture::eleven, "          2"},
        {-2.5, Picture::eleven, "         -3"},
        {-0.4, Picture::eleven, "          0"},
        {-5, Picture::eleven, "         -5"},
        {-1'234'567, Picture::eleven, " -1,234,567"},
        {-99'999'999, Picture::eleven, "-99,999,999"},
        {-999'999'999, Picture::eleven, "%-999999999"},
        {-100'000'000'000.0, Picture::fifteen, " %-100000000000"},
        {nan, Picture::eleven, "%NAN"},
        {inf, Picture::eleven, "%INF"},
        {-inf, Picture::fifteen, "%-INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Console::picture_text(c.value, c.picture), c.text) << c.value;
    }
}

TEST(ConsolePictures, FreeSpaceLineTakesColumns38To48) {
    HeadlessPc h;
    Console con(h.pc);
    con.clear_screen();
    con.move_to_column(22);
    con.print("   Free space:  ", LineEnd::no);
    con.print_picture(20'480'000, Picture::eleven, LineEnd::yes);
    ScreenDump s = h.screen();
    EXPECT_EQ(s.text(1, 22, 48), "   Free space:   20,480,000");
    EXPECT_EQ(con.row(), 2);
}

TEST(ConsolePictures, OverflowPushesTheRestOfTheLineRight) {
    struct Case {
        const char* name;
        double free_bytes, total_bytes;
        int note_row;
        std::string figures;  // the drive line from column 1
    };
    const std::vector<Case> cases = {
        {"both fit", 20'480'000, 40'960'000, 5, " C:    20,480,000      40,960,000    Local disk"},
        {"free overflows", 1e9, 40'960'000, 5, " C:   %1000000000      40,960,000    Local disk"},
        {"both overflow", 1e9, 5e9, 5, " C:   %1000000000     %5000000000    Local disk"},
        {"a 270 GB drive", 82'550'587'392.0, 270'553'174'016.0, 5,
         " C:   %82550587392     %270553174016 Local disk"},
        {"both of twelve digits", 200'000'000'000.0, 500'000'000'000.0, 6,
         " C:   %200000000000     %500000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPc h;
        Console con(h.pc);
        con.locate(5, 1);
        con.print(" C:   ", LineEnd::no);
        con.print_picture(c.free_bytes, Picture::eleven);
        con.print("     ", LineEnd::no);
        con.print_picture(c.total_bytes, Picture::eleven);
        con.move_to_column(38);
        con.print("Local disk");
        ScreenDump s = h.screen();
        EXPECT_EQ(s.text(5, 1, int(c.figures.size())), c.figures);
        EXPECT_EQ(s.text(c.note_row, 38, 47), "Local disk");
        EXPECT_EQ(con.row(), c.note_row + 1);
    }
}

TEST(ConsoleColours, Attributes) {
    struct Case {
        int fg, bg;
        uint8_t attr;
    };
    const std::vector<Case> cases = {
        {7, 0, 0x07},   {15, 1, 0x1F},  {14, 5, 0x5E},     {0, 7, 0x70}, {16, 0, 0x80},
        {20, 1, 0x94},  {31, 4, 0xCF},  {31, 7, 0xFF},     {2, 8, 0x82}, {16, 8, 0x80},
        {31, 15, 0xFF}, {15, 15, 0xFF}, {32 + 3, 0, 0x03},  // taken modulo 32
    };
    for (const auto& c : cases) {
        HeadlessPc h;
        Console con(h.pc);
        con.set_colors(c.fg, c.bg);
        EXPECT_EQ(con.attribute(), c.attr) << c.fg << " on " << c.bg;
        con.locate(1, 1);
        con.print("x", LineEnd::no);
        EXPECT_EQ(h.screen().attr(1, 1), c.attr) << c.fg << " on " << c.bg;
    }
}

TEST(ConsoleColours, BorderIsSetBlackOnTheColourAdapter) {
    for (pc::Adapter adapter : {pc::Adapter::color, pc::Adapter::mono}) {
        HeadlessPc h(adapter);
        std::vector<uint8_t> border_writes;
        h.pc.ports.map(
            0x3D9, [] { return uint8_t(0xFF); },
            [&](uint8_t value) { border_writes.push_back(value); });
        Console con(h.pc);
        con.set_colors(15, 4);
        if (adapter == pc::Adapter::color) {
            EXPECT_EQ(border_writes, std::vector<uint8_t>{0});
        } else {
            EXPECT_TRUE(border_writes.empty());
        }
    }
}

TEST(ConsoleAdapter, MonoWritesTheB000Buffer) {
    HeadlessPc h(pc::Adapter::mono);
    Console con(h.pc);
    con.set_colors(15, 0);
    con.locate(2, 3);
    con.print("hi", LineEnd::no);
    uint16_t offset = uint16_t(((2 - 1) * 80 + (3 - 1)) * 2);
    EXPECT_EQ(h.pc.memory.read8(pc::seg::mono_video, offset), 'h');
    EXPECT_EQ(h.pc.memory.read8(pc::seg::mono_video, uint16_t(offset + 1)), 0x0F);
    EXPECT_NE(h.pc.memory.read8(pc::seg::color_video, offset), 'h');
}

class CountingDisplay : public pc::Display {
  public:
    void present(pc::Showing) override { ++frames; }
    int frames = 0;
};

TEST(ConsoleHost, AFrameIsOfferedPerWriteNotPerCell) {
    // The PC shows a frame every 256 offers; an offer per cell would show far more.
    HeadlessPc h;
    CountingDisplay display;
    h.pc.set_display(&display);
    Console con(h.pc);
    for (int i = 0; i < 255; ++i) {
        con.locate(1, 1);
        con.print(std::string(40, 'x'), LineEnd::no);
    }
    EXPECT_EQ(display.frames, 0);
    con.clear_screen();
    EXPECT_EQ(display.frames, 1);
}

}  // namespace
}  // namespace voltab::console
