// How the CP437 glyphs reach a terminal whose character set is not UTF-8: as themselves where
// the set has them, the box lines and shades from its line-drawing set, the rest as the
// nearest ASCII; and which locale names say UTF-8.

#include "platform/terminal/glyph_set.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/cp437.h"
#include "platform/terminal/locale_characters.h"

namespace voltab::terminal {
namespace {

const LineDrawingSet xterm_set{"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0",
                               "\x1b(B"};
// The Linux console's: the board of squares and the solid block too.
const LineDrawingSet linux_set{"++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                               "\x0e", "\x0f"};
// A PC terminal's (ANSI.SYS): its line-drawing characters are CP437's own codes.
const LineDrawingSet ansi_set{
    "0\xdb"
    "a\xb1"
    "j\xd9"
    "k\xbf"
    "l\xda"
    "m\xc0"
    "q\xc4"
    "x\xb3",
    "\x1b[11m", "\x1b[10m"};

std::optional<std::string> ascii_only(char32_t) {
    return std::nullopt;
}

std::optional<std::string> latin1(char32_t ch) {
    if (ch >= 0xA0 && ch <= 0xFF) {
        return std::string(1, char(ch));
    }
    return std::nullopt;
}

Glyph drawn(char key) {
    return Glyph{char32_t(key), true};
}

Glyph plain(char32_t ch) {
    return Glyph{ch, false};
}

TEST(GlyphSet, UnicodeShowsEveryGlyphAsItself) {
    const GlyphSet& u = GlyphSet::unicode();
    EXPECT_TRUE(u.is_unicode());
    for (int code = 1; code < 255; ++code) {
        if (code != 0x20) {
            EXPECT_EQ(u.of(uint8_t(code)), plain(cp437_to_unicode(uint8_t(code)))) << code;
        }
    }
    for (uint8_t blank : {0x00, 0x20, 0xFF}) {
        EXPECT_EQ(u.of(blank), plain(U' '));
    }
    std::string out;
    u.append(out, u.of(0xC9));
    EXPECT_EQ(out, "\xe2\x95\x94");
}

TEST(GlyphSet, NarrowSetsTakeWhatTheyCarryThenTheLineDrawingSetThenAscii) {
    struct Case {
        const char* name;
        CharacterBytes bytes_of;
        const LineDrawingSet& set;
        uint8_t code;
        Glyph glyph;
    };
    const LineDrawingSet none{};
    const Case cases[] = {
        // every box line by the sides it joins, single and double alike
        {"C: top left", ascii_only, xterm_set, 0xDA, drawn('l')},
        {"C: double top left", ascii_only, xterm_set, 0xC9, drawn('l')},
        {"C: double horizontal", ascii_only, xterm_set, 0xCD, drawn('q')},
        {"C: double vertical", ascii_only, xterm_set, 0xBA, drawn('x')},
        {"C: single into double, right tee", ascii_only, xterm_set, 0xC6, drawn('t')},
        {"C: double left tee", ascii_only, xterm_set, 0xB9, drawn('u')},
        {"C: bottom right", ascii_only, xterm_set, 0xD9, drawn('j')},
        {"C: down tee", ascii_only, xterm_set, 0xD1, drawn('w')},
        {"C: up tee", ascii_only, xterm_set, 0xCA, drawn('v')},
        {"C: cross", ascii_only, xterm_set, 0xD8, drawn('n')},
        {"C: light shade, xterm has no board", ascii_only, xterm_set, 0xB0, drawn('a')},
        {"C: full block, xterm has none", ascii_only, xterm_set, 0xDB, plain('#')},
        {"C: upper half block", ascii_only, xterm_set, 0xDF, plain('-')},
        {"C: e acute", ascii_only, xterm_set, 0x82, plain('e')},
        {"C: smiley", ascii_only, xterm_set, 0x01, plain('o')},
        {"C: right arrow", ascii_only, xterm_set, 0x1A, plain('>')},
        {"C: degree", ascii_only, xterm_set, 0xF8, plain('o')},
        {"C: ASCII as it is", ascii_only, xterm_set, 'V', plain('V')},
        {"linux: light shade", ascii_only, linux_set, 0xB0, drawn('h')},
        {"linux: full block", ascii_only, linux_set, 0xDB, drawn('0')},
        {"no set: corner", ascii_only, none, 0xC9, plain('+')},
        {"no set: double horizontal", ascii_only, none, 0xCD, plain('=')},
        {"no set: vertical", ascii_only, none, 0xB3, plain('|')},
        {"no set: horizontal", ascii_only, none, 0xC4, plain('-')},
        {"Latin-1: e acute", latin1, xterm_set, 0x82, plain(U'\u00e9')},
        {"Latin-1: one half", latin1, xterm_set, 0xAB, plain(U'\u00bd')},
        {"Latin-1: pound", latin1, xterm_set, 0x9C, plain(U'\u00a3')},
        {"Latin-1: box line", latin1, xterm_set, 0xC4, drawn('q')},
        {"Latin-1: alpha", latin1, xterm_set, 0xE0, plain('a')},
        {"Latin-1: the no-break space is a blank", latin1, xterm_set, 0xFF, plain(U' ')},
    };
    for (const Case& c : cases) {
        const GlyphSet set = GlyphSet::narrow(c.bytes_of, c.set);
        EXPECT_FALSE(set.is_unicode());
        EXPECT_EQ(set.of(c.code), c.glyph) << c.name;
    }
}

// Text written without ncurses: the set's own bytes, and the line-drawing set's characters.
TEST(GlyphSet, TheBytesOfEachGlyph) {
    struct Case {
        const char* name;
        CharacterBytes bytes_of;
        const LineDrawingSet& set;
        uint8_t code;
        std::string bytes;
    };
    const Case cases[] = {
        {"Latin-1 e acute", latin1, xterm_set, 0x82, "\xe9"},
        {"xterm's horizontal line", latin1, xterm_set, 0xC4, "q"},
        {"ANSI.SYS's horizontal line", ascii_only, ansi_set, 0xCD, "\xc4"},
        {"ANSI.SYS's corner", ascii_only, ansi_set, 0xC9, "\xda"},
        {"ANSI.SYS's block", ascii_only, ansi_set, 0xDB, "\xdb"},
        {"nearest ASCII", ascii_only, ansi_set, 0x82, "e"},
    };
    for (const Case& c : cases) {
        const GlyphSet set = GlyphSet::narrow(c.bytes_of, c.set);
        std::string out;
        set.append(out, set.of(c.code));
        EXPECT_EQ(out, c.bytes) << c.name;
        EXPECT_EQ(set.line_drawing_on(), c.set.enter);
        EXPECT_EQ(set.line_drawing_off(), c.set.leave);
    }
}

TEST(GlyphSet, NearestAsciiIsPrintableAsciiForEveryCode) {
    for (int code = 1; code < 256; ++code) {
        const char c = nearest_ascii(uint8_t(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
    }
    EXPECT_EQ(nearest_ascii('A'), 'A');
}

TEST(LocaleNames, WhichSayUtf8) {
    struct Case {
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"en_US.UTF-8", true},
        {"C.UTF-8", true},
        {"C.utf8", true},
        {"de_DE.utf8@euro", true},
        {"sr_RS.UTF-8@latin", true},
        {"en_US.ISO-8859-1", false},
        {"de_DE@euro", false},
        {"C", false},
        {"POSIX", false},
        {"", false},
        {"ja_JP.eucJP", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_utf8(c.name), c.utf8) << c.name;
    }
}

}  // namespace
}  // namespace voltab::terminal
