#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/final_screen.h"
#include "platform/terminal/frame.h"
#include "tests/support/headless.h"

namespace voltab::terminal {
namespace {

using pc::Adapter;

std::string utf8(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    return s;
}

TEST(Cp437, EveryCodeHasAVisibleGlyphAndCodesThatHaveOneRoundTrip) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        char32_t cp = cp437_to_unicode(uint8_t(code));
        EXPECT_GE(cp, 0x20u) << code;  // no control characters reach the terminal
        EXPECT_TRUE(cp < 0x7F || cp >= 0xA0) << code;
        if (code == 0) {
            EXPECT_EQ(cp, U' ');
            continue;
        }
        EXPECT_TRUE(seen.insert(cp).second) << "glyph used twice: " << code;
        EXPECT_EQ(unicode_to_cp437(cp), uint8_t(code)) << code;
    }
}

TEST(Cp437, KnownGlyphs) {
    EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(0x1F), U'\u25BC');
    EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
    EXPECT_EQ(cp437_to_unicode(0x84), U'\u00E4');
    EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');
    EXPECT_EQ(cp437_to_unicode(0xDB), U'\u2588');
    EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);  // the euro came later
    EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1);          // beta typed for sharp s
}

TEST(Cp437, Utf8Encoding) {
    EXPECT_EQ(utf8(U'A'), "A");
    EXPECT_EQ(utf8(U'\u00E4'), "\xc3\xa4");
    EXPECT_EQ(utf8(U'\u2550'), "\xe2\x95\x90");
    EXPECT_EQ(utf8(U'\U0001F600'), "\xf0\x9f\x98\x80");
}

TEST(CellLook, CgaColoursOnASixteenColourTerminal) {
    struct Case {
        uint8_t attr;
        uint8_t fg, bg;
        bool blink;
    };
    const Case cases[] = {
        {0x07, 7, 0, false},                        // light grey on black
        {0x1F, 15, 4, false},                       // bright white on blue
        {0x4F, 15, 1, false},                       // on red
        {0x6E, 11, 3, false},                       // yellow on brown
        {0x5E, 11, 5, false},                       // yellow on magenta
        {0x1B, 14, 4, false},                       // light cyan on blue
        {0x8C, 9, 0, true},                         // blinking light red
        {0x02, 2, 0, false},  {0x08, 8, 0, false},  // dark grey stays visible
    };
    for (const Case& c : cases) {
        CellLook look = look_of('X', c.attr, Adapter::color, ColorDepth::sixteen);
        EXPECT_EQ(look.fg, c.fg) << int(c.attr);
        EXPECT_EQ(look.bg, c.bg) << int(c.attr);
        EXPECT_EQ(look.blink, c.blink) << int(c.attr);
        EXPECT_FALSE(look.bold) << int(c.attr);
        EXPECT_EQ(look.glyph, U'X');
    }
}

TEST(CellLook, EightColourTerminalsShowBrightColoursBold) {
    CellLook yellow = look_of('X', 0x1E, Adapter::color, ColorDepth::eight);
    EXPECT_EQ(yellow.fg, 3);
    EXPECT_TRUE(yellow.bold);
    EXPECT_EQ(yellow.bg, 4);
    CellLook grey = look_of('X', 0x07, Adapter::color, ColorDepth::eight);
    EXPECT_FALSE(grey.bold);
    // Bright white on light grey would be grey on grey: kept readable.
    CellLook white_on_grey = look_of('X', 0x7F, Adapter::color, ColorDepth::eight);
    EXPECT_NE(white_on_grey.fg, white_on_grey.bg);
}

TEST(CellLook, InvisibleColourTextIsABlankAndPairsStayInRange) {
    CellLook hidden = look_of('X', 0x44, Adapter::color, ColorDepth::sixteen);
    EXPECT_EQ(hidden.glyph, U' ');
    EXPECT_EQ(hidden.bg, 1);
    for (ColorDepth depth : {ColorDepth::eight, ColorDepth::sixteen}) {
        for (int attr = 0; attr < 256; ++attr) {
            CellLook look = look_of('X', uint8_t(attr), Adapter::color, depth);
            int pair = pair_number(look, depth);
            EXPECT_GE(pair, 1) << attr;
            EXPECT_LT(pair, pairs_needed(depth)) << attr;
            EXPECT_NE(look.fg, look.bg) << attr;
        }
    }
}

TEST(CellLook, BlankCodesShowAsBlanks) {
    for (uint8_t ch : {uint8_t(0x00), uint8_t(0x20), uint8_t(0xFF)}) {
        EXPECT_EQ(look_of(ch, 0x1F, Adapter::color, ColorDepth::sixteen).glyph, U' ');
    }
    EXPECT_EQ(look_of(0x03, 0x1F, Adapter::color, ColorDepth::sixteen).glyph, U'\u2665');
}

TEST(CellLook, MonochromeAttributes) {
    struct Case {
        uint8_t attr;
        bool visible, underline, bold, reverse, blink;
    };
    const Case cases[] = {
        {0x07, true, false, false, false, false},  {0x0F, true, false, true, false, false},
        {0x01, true, true, false, false, false},   {0x09, true, true, true, false, false},
        {0x70, true, false, false, true, false},   {0xF0, true, false, false, true, true},
        {0x87, true, false, false, false, true},   {0x00, false, false, false, false, false},
        {0x08, false, false, false, false, false}, {0x80, false, false, false, false, false},
        {0x88, false, false, false, false, false}, {0x1F, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        CellLook look = look_of('M', c.attr, Adapter::mono, ColorDepth::sixteen);
        EXPECT_EQ(look.glyph == U'M', c.visible) << int(c.attr);
        EXPECT_EQ(look.underline, c.underline) << int(c.attr);
        EXPECT_EQ(look.bold, c.bold) << int(c.attr);
        EXPECT_EQ(look.reverse, c.reverse) << int(c.attr);
        EXPECT_EQ(look.blink, c.blink) << int(c.attr);
        EXPECT_EQ(look.fg, ansi_white) << int(c.attr);
        EXPECT_EQ(look.bg, ansi_black) << int(c.attr);
    }
}

TEST(FrameDiff, OnlyChangedCellsInRunsPerRow) {
    Frame before{};
    before.fill(0x0720);
    Frame after = before;
    EXPECT_TRUE(changed_runs(before, after).empty());
    after[0] = 0x1F41;  // row 0, column 0
    after[5] = 0x1F41;  // row 0, columns 5-7
    after[6] = 0x1F42;
    after[7] = 0x0721;
    after[79] = 0x0141;                     // row 0 ends the run at the row's end
    after[80] = 0x0141;                     // row 1 starts a new run
    after[24 * 80 + 10] = 0x0720 | 0x8000;  // attribute change only
    std::vector<terminal::Run> want = {{0, 0, 1}, {0, 5, 3}, {0, 79, 1}, {1, 0, 1}, {24, 10, 1}};
    EXPECT_EQ(changed_runs(before, after), want);

    Frame all = before;
    all.fill(0x1E20);
    std::vector<terminal::Run> rows = changed_runs(before, all);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[24], (terminal::Run{24, 0, 80}));
}

TEST(FrameRead, ActiveBufferFollowsTheAdapter) {
    test::HeadlessPc color;
    color.pc.memory.write16(pc::seg::color_video, 2 * 81, 0x4F41);
    Frame f = read_frame(color.pc);
    EXPECT_EQ(f[81], 0x4F41);
    EXPECT_EQ(active_adapter(color.pc), Adapter::color);

    test::HeadlessPc mono(Adapter::mono);
    mono.pc.memory.write16(pc::seg::mono_video, 0, 0x0F4D);
    EXPECT_EQ(read_frame(mono.pc)[0], 0x0F4D);
    EXPECT_EQ(active_adapter(mono.pc), Adapter::mono);
}

void put_text(pc::Pc& pc, int row, int column, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
        pc.memory.write16(pc::seg::color_video,
                          uint16_t(((row - 1) * 80 + column - 1 + int(i)) * 2),
                          uint16_t(uint8_t(text[i]) | (attr << 8)));
    }
}

TEST(FinalScreen, RowsUpToTheCursorWithColoursTrimmedAndReset) {
    test::HeadlessPc h;
    for (int i = 0; i < 2000; ++i) {
        h.pc.memory.write16(pc::seg::color_video, uint16_t(i * 2), 0x0720);
    }
    put_text(h.pc, 1, 1, "  << Normal", 0x0F);
    put_text(h.pc, 2, 3, "\xc4\xc4", 0x07);
    put_text(h.pc, 4, 1, "A", 0x1E);
    put_text(h.pc, 6, 1, "below", 0x07);
    std::string text = final_rows_text(h.pc, 5);
    EXPECT_EQ(text,
              "\x1b[0;97m  << Normal\x1b[0m\n"
              "\x1b[0m  \xe2\x94\x80\xe2\x94\x80\x1b[0m\n"
              "\n"
              "\x1b[0;93;44mA\x1b[0m\n"
              "\x1b[0m");
}

TEST(FinalScreen, CursorRowWithTextIsPrintedAndRowsAreClamped) {
    test::HeadlessPc h;
    put_text(h.pc, 1, 1, "x", 0x07);
    EXPECT_EQ(final_rows_text(h.pc, 1), "\x1b[0mx\x1b[0m\n\x1b[0m");
    EXPECT_EQ(final_rows_text(h.pc, 0), "\x1b[0mx\x1b[0m\n\x1b[0m");
    std::string all = final_rows_text(h.pc, 99);
    // Blank rows above the cursor stay as empty lines; the empty cursor row does not.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 24);
}

}  // namespace
}  // namespace voltab::terminal
