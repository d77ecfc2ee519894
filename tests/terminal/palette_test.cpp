// The colours the screen is shown in: attributes to the CGA's and MDA's RGB, their numbers in
// each colour mode, and which terminal description and mode a terminal gets.

#include "platform/terminal/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/terminal/cell_look.h"

namespace voltab::terminal {
namespace {

using pc::Adapter;

std::string hex(Rgb rgb) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 20; shift >= 0; shift -= 4) {
        text += digits[(rgb >> shift) & 0xF];
    }
    return text;
}

TEST(Palette, AttributesShowInTheAdaptersOwnColours) {
    struct Case {
        Adapter adapter;
        uint8_t attr;
        Rgb fg, bg;
        bool blink, underline, reverse;
    };
    const Case cases[] = {
        // colour: the header, the menu's hot letters and highlight, the help window, the exit
        // request, brown (not dark yellow), the dark colours and blink
        {Adapter::color, 0x1F, 0xFFFFFF, 0x0000AA, false, false, false},
        {Adapter::color, 0x1B, 0x55FFFF, 0x0000AA, false, false, false},
        {Adapter::color, 0x5E, 0xFFFF55, 0xAA00AA, false, false, false},
        {Adapter::color, 0x4F, 0xFFFFFF, 0xAA0000, false, false, false},
        {Adapter::color, 0x6E, 0xFFFF55, 0xAA5500, false, false, false},
        {Adapter::color, 0x07, 0xAAAAAA, 0x000000, false, false, false},
        {Adapter::color, 0x08, 0x555555, 0x000000, false, false, false},
        {Adapter::color, 0x32, 0x00AA00, 0x00AAAA, false, false, false},
        {Adapter::color, 0x79, 0x5555FF, 0xAAAAAA, false, false, false},
        {Adapter::color, 0x0A, 0x55FF55, 0x000000, false, false, false},
        {Adapter::color, 0x0D, 0xFF55FF, 0x000000, false, false, false},
        {Adapter::color, 0x8C, 0xFF5555, 0x000000, true, false, false},
        {Adapter::color, 0xF4, 0xAA0000, 0xAAAAAA, true, false, false},
        // mono: normal and intense grey on black, underline, reverse, blink
        {Adapter::mono, 0x07, 0xAAAAAA, 0x000000, false, false, false},
        {Adapter::mono, 0x0F, 0xFFFFFF, 0x000000, false, false, false},
        {Adapter::mono, 0x01, 0xAAAAAA, 0x000000, false, true, false},
        {Adapter::mono, 0x09, 0xFFFFFF, 0x000000, false, true, false},
        {Adapter::mono, 0x70, 0xAAAAAA, 0x000000, false, false, true},
        {Adapter::mono, 0x87, 0xAAAAAA, 0x000000, true, false, false},
        {Adapter::mono, 0x8F, 0xFFFFFF, 0x000000, true, false, false},
    };
    for (ColorMode mode : {ColorMode::direct, ColorMode::indexed}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((c.adapter == Adapter::mono ? "mono " : "colour ") +
                         std::to_string(c.attr));
            CellLook look = look_of('X', c.attr, c.adapter, mode);
            EXPECT_EQ(hex(cga_rgb[look.fg]), hex(c.fg));
            EXPECT_EQ(hex(cga_rgb[look.bg]), hex(c.bg));
            EXPECT_EQ(look.blink, c.blink);
            EXPECT_EQ(look.underline, c.underline);
            EXPECT_EQ(look.reverse, c.reverse);
            EXPECT_FALSE(look.bold) << "the colour carries the intensity";
        }
    }
}

TEST(Palette, ColourNumbersInEachMode) {
    struct Case {
        uint8_t cga;
        int eight, sixteen, indexed;
        Rgb direct;
    };
    const Case cases[] = {
        {0, 0, 0, 16, 0x000000},    {1, 4, 4, 19, 0x0000AA},   {4, 1, 1, 124, 0xAA0000},
        {5, 5, 5, 127, 0xAA00AA},   {6, 3, 3, 130, 0xAA5500},  {7, 7, 7, 248, 0xAAAAAA},
        {8, 0, 8, 240, 0x555555},   {11, 6, 14, 87, 0x55FFFF}, {14, 3, 11, 227, 0xFFFF55},
        {15, 7, 15, 231, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("CGA colour " + std::to_string(c.cga));
        EXPECT_EQ(terminal_colour(c.cga, ColorMode::eight), c.eight);
        EXPECT_EQ(terminal_colour(c.cga, ColorMode::sixteen), c.sixteen);
        EXPECT_EQ(terminal_colour(c.cga, ColorMode::indexed), c.indexed);
        EXPECT_EQ(hex(Rgb(terminal_colour(c.cga, ColorMode::direct))), hex(c.direct));
    }
}

TEST(Palette, NearestXtermColoursComeFromTheFixedOnesAndAreNear) {
    EXPECT_EQ(hex(xterm_colour_rgb(19)), "0000AF");
    EXPECT_EQ(hex(xterm_colour_rgb(130)), "AF5F00");
    EXPECT_EQ(hex(xterm_colour_rgb(231)), "FFFFFF");
    EXPECT_EQ(hex(xterm_colour_rgb(232)), "080808");
    EXPECT_EQ(hex(xterm_colour_rgb(248)), "A8A8A8");
    EXPECT_EQ(hex(xterm_colour_rgb(255)), "EEEEEE");
    for (Rgb rgb : cga_rgb) {
        SCOPED_TRACE(hex(rgb));
        uint8_t index = nearest_xterm_colour(rgb);
        EXPECT_GE(index, 16) << "0-15 are the theme's";
        Rgb shown = xterm_colour_rgb(index);
        for (int shift : {0, 8, 16}) {
            int off = int((shown >> shift) & 0xFF) - int((rgb >> shift) & 0xFF);
            EXPECT_LE(std::abs(off), 10) << hex(shown);
        }
    }
}

TEST(Palette, RgbThatADescriptionCouldTakeForAPaletteEntryIsRaised) {
    EXPECT_EQ(hex(without_zero_channels(0x000000)), "010101");
    EXPECT_EQ(hex(without_zero_channels(0x0000AA)), "0101AA");
    EXPECT_EQ(hex(without_zero_channels(0xAA5500)), "AA5501");
    EXPECT_EQ(hex(without_zero_channels(0x555555)), "555555");
}

TEST(Palette, SequencesThatSetRgb) {
    EXPECT_TRUE(sets_rgb_colour("\x1b[38:2::0:0:170m"));
    EXPECT_TRUE(sets_rgb_colour("\x1b[38:2:0:0:170m"));
    EXPECT_TRUE(sets_rgb_colour("\x1b[38;2;0;0;170m"));
    EXPECT_TRUE(sets_rgb_colour("\x1b[48;2;1;1;1m"));
    EXPECT_FALSE(sets_rgb_colour("\x1b[38;5;2m"));
    EXPECT_FALSE(sets_rgb_colour("\x1b[34m"));
    EXPECT_FALSE(sets_rgb_colour("\x1b[91m"));
    EXPECT_FALSE(sets_rgb_colour(""));
}

TEST(Palette, ColonFormColoursGoInTheSemicolonForm) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        // xterm-direct's, kitty-direct's (no colour space), and the 256-colour colon form
        {"\x1b[38:2::255:255:255m", "\x1b[38;2;255;255;255m"},
        {"\x1b[48:2::0:0:170mV", "\x1b[48;2;0;0;170mV"},
        {"\x1b[48:2:0:0:170m", "\x1b[48;2;0;0;170m"},
        {"\x1b[38:5:196m", "\x1b[38;5;196m"},
        {"\x1b[58:2::1:2:3m", "\x1b[58;2;1;2;3m"},
        // among other parameters and other sequences, two in one frame
        {"\x1b[0;1;38:2::1:2:3;48:2::4:5:6mA\x1b[H\x1b[38:2::7:8:9mB",
         "\x1b[0;1;38;2;1;2;3;48;2;4;5;6mA\x1b[H\x1b[38;2;7;8;9mB"},
        // left alone: the semicolon form, other sub-parameters, other sequences, a cut end
        {"\x1b[38;2;1;2;3m", "\x1b[38;2;1;2;3m"},
        {"\x1b[4:3m", "\x1b[4:3m"},
        {"\x1b[1:2H:x", "\x1b[1:2H:x"},
        {"a:b \x1b[38:2::1:2", "a:b \x1b[38:2::1:2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb_in_semicolon_form(c.in), c.out) << c.in.substr(1);
    }
}

TEST(Palette, SgrForTextWrittenWithoutNcurses) {
    EXPECT_EQ(sgr_colour(1, false, ColorMode::sixteen), "34");
    EXPECT_EQ(sgr_colour(14, false, ColorMode::sixteen), "93");
    EXPECT_EQ(sgr_colour(1, true, ColorMode::sixteen), "44");
    EXPECT_EQ(sgr_colour(9, true, ColorMode::sixteen), "104");
    EXPECT_EQ(sgr_colour(6, true, ColorMode::indexed), "48;5;130");
    EXPECT_EQ(sgr_colour(6, false, ColorMode::direct), "38;2;170;85;0");
    EXPECT_EQ(sgr_colour(0, true, ColorMode::direct), "48;2;0;0;0");
}

constexpr int direct = 1 << 24;

// Terminal descriptions as terminfo has them: what their setaf makes of colour numbers.
const std::map<std::string, EntryColours> entries = {
    {"xterm-256color", {256, 65536, false, true, true}},
    {"xterm-direct", {direct, 65536, true, false, false}},   // 0-7 ANSI, the rest RGB
    {"xterm-direct256", {direct, 65536, true, true, true}},  // 0-255 indexed, the rest RGB
    {"xterm", {8, 64, false, false, false}},
    {"tmux-256color", {256, 65536, false, true, true}},
    {"tmux-direct", {direct, 65536, true, false, false}},
    {"screen-256color", {256, 65536, false, true, true}},
    {"rxvt-16color", {16, 256, false, true, false}},
    {"few-pairs", {256, 64, false, true, true}},
    {"vt100", {-1, -1, false, false, false}},
};

std::optional<EntryColours> lookup(const std::string& name) {
    auto it = entries.find(name);
    return it == entries.end() ? std::nullopt : std::optional(it->second);
}

TEST(ChooseColours, TheDescriptionAndModeForEachTerminal) {
    struct Case {
        Palette palette;
        const char* term;
        const char* colorterm;
        ColourChoice want;
    };
    const Case cases[] = {
        {Palette::cga, "xterm-256color", "", {"xterm-256color", ColorMode::indexed}},
        {Palette::cga, "xterm-256color", "truecolor", {"xterm-direct", ColorMode::direct}},
        {Palette::cga, "xterm-256color", "24bit", {"xterm-direct", ColorMode::direct}},
        {Palette::cga, "xterm-256color", "yes", {"xterm-256color", ColorMode::indexed}},
        {Palette::cga, "xterm", "truecolor", {"xterm-direct", ColorMode::direct}},
        {Palette::cga, "xterm", "", {"xterm", ColorMode::eight}},
        {Palette::cga, "xterm-direct", "", {"xterm-direct", ColorMode::direct}},
        {Palette::cga, "xterm-direct256", "", {"xterm-direct256", ColorMode::direct}},
        {Palette::cga, "tmux-256color", "truecolor", {"tmux-direct", ColorMode::direct}},
        // No direct entry of its family: the 256 colours it has.
        {Palette::cga, "screen-256color", "truecolor", {"screen-256color", ColorMode::indexed}},
        {Palette::cga, "rxvt-16color", "truecolor", {"rxvt-16color", ColorMode::sixteen}},
        {Palette::cga, "few-pairs", "", {"few-pairs", ColorMode::eight}},
        {Palette::cga, "vt100", "truecolor", {"vt100", ColorMode::monochrome}},
        {Palette::terminal, "xterm-256color", "truecolor", {"xterm-256color", ColorMode::sixteen}},
        // Its 8-15 are RGB values, not the bright colours.
        {Palette::terminal, "xterm-direct", "", {"xterm-direct", ColorMode::eight}},
        {Palette::terminal, "xterm-direct256", "", {"xterm-direct256", ColorMode::sixteen}},
        {Palette::terminal, "vt100", "", {"vt100", ColorMode::monochrome}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.palette == Palette::cga ? "cga " : "terminal ") + c.term +
                     " COLORTERM=" + c.colorterm);
        ColourChoice got = choose_colours(c.palette, c.term, c.colorterm, lookup);
        EXPECT_EQ(got.term, c.want.term);
        EXPECT_EQ(int(got.mode), int(c.want.mode));
    }
}

}  // namespace
}  // namespace voltab::terminal
