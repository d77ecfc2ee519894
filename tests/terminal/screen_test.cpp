#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/final_screen.h"
#include "platform/terminal/frame.h"
#include "tests/support/headless.h"
#include "tests/terminal/sgr_reading.h"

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

TEST(CellLook, ColourAttributesGiveTheirCgaColoursInEveryMode) {
    struct Case {
        uint8_t attr;
        uint8_t fg, bg;
        bool blink;
    };
    const Case cases[] = {
        {0x07, 7, 0, false},                        // light grey on black
        {0x1F, 15, 1, false},                       // bright white on blue
        {0x4F, 15, 4, false},                       // on red
        {0x6E, 14, 6, false},                       // yellow on brown
        {0x5E, 14, 5, false},                       // yellow on magenta
        {0x1B, 11, 1, false},                       // light cyan on blue
        {0x8C, 12, 0, true},                        // blinking light red
        {0x02, 2, 0, false},  {0x08, 8, 0, false},  // dark grey stays visible
    };
    for (ColorMode mode : {ColorMode::sixteen, ColorMode::indexed, ColorMode::direct}) {
        for (const Case& c : cases) {
            CellLook look = look_of('X', c.attr, Adapter::color, mode);
            EXPECT_EQ(look.fg, c.fg) << int(c.attr);
            EXPECT_EQ(look.bg, c.bg) << int(c.attr);
            EXPECT_EQ(look.blink, c.blink) << int(c.attr);
            EXPECT_FALSE(look.bold) << int(c.attr);
            EXPECT_EQ(look.glyph, U'X');
        }
    }
}

TEST(CellLook, EightColourTerminalsShowBrightColoursBold) {
    CellLook yellow = look_of('X', 0x1E, Adapter::color, ColorMode::eight);
    EXPECT_EQ(yellow.fg, 6);
    EXPECT_TRUE(yellow.bold);
    EXPECT_EQ(yellow.bg, 1);
    CellLook grey = look_of('X', 0x07, Adapter::color, ColorMode::eight);
    EXPECT_FALSE(grey.bold);
    // Bright white on light grey would be grey on grey: kept readable.
    CellLook white_on_grey = look_of('X', 0x7F, Adapter::color, ColorMode::eight);
    EXPECT_NE(white_on_grey.fg, white_on_grey.bg);
}

TEST(CellLook, InvisibleColourTextIsABlankAndPairsStayInRange) {
    CellLook hidden = look_of('X', 0x44, Adapter::color, ColorMode::sixteen);
    EXPECT_EQ(hidden.glyph, U' ');
    EXPECT_EQ(hidden.bg, 4);
    for (ColorMode mode :
         {ColorMode::eight, ColorMode::sixteen, ColorMode::indexed, ColorMode::direct}) {
        for (pc::Adapter adapter : {Adapter::color, Adapter::mono}) {
            for (int attr = 0; attr < 256; ++attr) {
                CellLook look = look_of('X', uint8_t(attr), adapter, mode);
                int pair = pair_number(look, mode);
                EXPECT_GE(pair, 1) << attr;
                EXPECT_LT(pair, pairs_needed(mode)) << attr;
                EXPECT_NE(look.fg, look.bg) << attr;
            }
        }
    }
}

TEST(CellLook, BlankCodesShowAsBlanks) {
    for (uint8_t ch : {uint8_t(0x00), uint8_t(0x20), uint8_t(0xFF)}) {
        EXPECT_EQ(look_of(ch, 0x1F, Adapter::color, ColorMode::sixteen).glyph, U' ');
    }
    EXPECT_EQ(look_of(0x03, 0x1F, Adapter::color, ColorMode::sixteen).glyph, U'\u2665');
}

// Where the terminal's theme gives the colours, intense text is bold in its own colours; where
// the CGA's colours are shown, it is the MDA's bright white and never bold.
TEST(CellLook, MonochromeAttributes) {
    struct Case {
        uint8_t attr;
        bool visible, underline, intense, reverse, blink;
    };
    const Case cases[] = {
        {0x07, true, false, false, false, false},  {0x0F, true, false, true, false, false},
        {0x01, true, true, false, false, false},   {0x09, true, true, true, false, false},
        {0x70, true, false, false, true, false},   {0xF0, true, false, false, true, true},
        {0x87, true, false, false, false, true},   {0x00, false, false, false, false, false},
        {0x08, false, false, false, false, false}, {0x80, false, false, false, false, false},
        {0x88, false, false, false, false, false}, {0x1F, true, false, true, false, false},
    };
    for (ColorMode mode : {ColorMode::sixteen, ColorMode::direct}) {
        const bool cga = shows_cga_colours(mode);
        for (const Case& c : cases) {
            CellLook look = look_of('M', c.attr, Adapter::mono, mode);
            EXPECT_EQ(look.glyph == U'M', c.visible) << int(c.attr);
            EXPECT_EQ(look.underline, c.underline) << int(c.attr);
            EXPECT_EQ(look.bold, c.intense && !cga) << int(c.attr);
            EXPECT_EQ(look.reverse, c.reverse) << int(c.attr);
            EXPECT_EQ(look.blink, c.blink) << int(c.attr);
            EXPECT_EQ(look.fg, c.intense && cga ? cga_bright_white : cga_light_grey) << int(c.attr);
            EXPECT_EQ(look.bg, cga_black) << int(c.attr);
        }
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
              "\x1b[0;97;40m  << Normal\x1b[0m\n"
              "\x1b[0;37;40m  \xe2\x94\x80\xe2\x94\x80\x1b[0m\n"
              "\n"
              "\x1b[0;93;44mA\x1b[0m\n"
              "\x1b[0m");
}

// In the CGA's colours, as in the terminal's, even black and light grey are given, so that
// the banner shows on a light background too; the trailing blanks still go. Direct colour
// gives the background apart: an SGR of 11 parameters is dropped by some terminals.
TEST(FinalScreen, TheCgasColoursAreGivenInFull) {
    test::HeadlessPc h;
    for (int i = 0; i < 2000; ++i) {
        h.pc.memory.write16(pc::seg::color_video, uint16_t(i * 2), 0x0720);
    }
    put_text(h.pc, 1, 1, " <<", 0x0F);
    put_text(h.pc, 2, 1, "ok", 0x07);
    EXPECT_EQ(final_rows_text(h.pc, 3, ColorMode::direct),
              "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;0m <<\x1b[0m\n"
              "\x1b[0;38;2;170;170;170m\x1b[48;2;0;0;0mok\x1b[0m\n"
              "\x1b[0m");
    EXPECT_EQ(final_rows_text(h.pc, 2, ColorMode::indexed),
              "\x1b[0;38;5;231;48;5;16m <<\x1b[0m\n"
              "\x1b[0;38;5;248;48;5;16mok\x1b[0m\n"
              "\x1b[0m");
    EXPECT_EQ(final_rows_text(h.pc, 1, ColorMode::eight), "\x1b[0;97;40m <<\x1b[0m\n\x1b[0m")
        << "bright colours as such once ncurses has gone";
}

// Whatever the terminal's theme, nothing of the rows is left to its default colours (a
// light one would show bright white text on white), in every mode and on both adapters, and
// no SGR has more than 10 parameters.
TEST(FinalScreen, EveryCellKeepsItsOwnColoursAndNoSgrIsTooLong) {
    for (Adapter adapter : {Adapter::color, Adapter::mono}) {
        for (ColorMode mode : {ColorMode::monochrome, ColorMode::eight, ColorMode::sixteen,
                               ColorMode::indexed, ColorMode::direct}) {
            SCOPED_TRACE(std::string(adapter == Adapter::color ? "color" : "mono") + ", mode " +
                         std::to_string(int(mode)));
            test::HeadlessPc h(adapter);
            uint16_t segment =
                adapter == Adapter::color ? pc::seg::color_video : pc::seg::mono_video;
            // Every attribute once on rows 1 to 4, a letter and a blank of each.
            for (int a = 0; a < 256; ++a) {
                int cell = (a / 40) * 80 + (a % 40) * 2;
                h.pc.memory.write16(segment, uint16_t(cell * 2), uint16_t('x' | (a << 8)));
                h.pc.memory.write16(segment, uint16_t((cell + 1) * 2), uint16_t(' ' | (a << 8)));
            }
            std::string text = final_rows_text(h.pc, 8, mode);
            EXPECT_EQ(sgr_test::characters_in_default_colours(text), 0) << text;
            for (const std::string& sgr : sgr_test::sgr_sequences(text)) {
                EXPECT_LE(sgr_test::sgr_parameter_count(sgr), 10u) << sgr;
            }
        }
    }
}

TEST(FinalScreen, CursorRowWithTextIsPrintedAndRowsAreClamped) {
    test::HeadlessPc h;
    put_text(h.pc, 1, 1, "x", 0x07);
    EXPECT_EQ(final_rows_text(h.pc, 1), "\x1b[0;37;40mx\x1b[0m\n\x1b[0m");
    EXPECT_EQ(final_rows_text(h.pc, 0), "\x1b[0;37;40mx\x1b[0m\n\x1b[0m");
    std::string all = final_rows_text(h.pc, 99);
    // Blank rows above the cursor stay as empty lines; the empty cursor row does not.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 24);
}

}  // namespace
}  // namespace voltab::terminal
