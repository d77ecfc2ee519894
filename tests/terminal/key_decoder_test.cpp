#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltab::terminal {
namespace {

using pc::Keystroke;
using std::chrono::milliseconds;

std::vector<Keystroke> decode(std::string_view bytes) {
    KeyDecoder d;
    d.feed(bytes, milliseconds(0));
    d.tick(milliseconds(100));
    std::vector<Keystroke> out;
    while (auto k = d.take()) {
        out.push_back(*k);
    }
    return out;
}

Keystroke ext(uint8_t scan) {
    return Keystroke{scan, 0};
}

struct Case {
    const char* name;
    std::string bytes;
    Keystroke key;
};

class SingleKey : public testing::TestWithParam<Case> {};

TEST_P(SingleKey, DecodesToOneKeystroke) {
    const Case& c = GetParam();
    std::vector<Keystroke> keys = decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0].scan, c.key.scan) << c.name;
    EXPECT_EQ(keys[0].ch, c.key.ch) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, SingleKey,
    testing::Values(
        Case{"F1 ss3", "\x1bOP", ext(59)}, Case{"F2 ss3", "\x1bOQ", ext(60)},
        Case{"F4 ss3", "\x1bOS", ext(62)}, Case{"F5", "\x1b[15~", ext(63)},
        Case{"F6", "\x1b[17~", ext(64)}, Case{"F10", "\x1b[21~", ext(68)},
        Case{"F11", "\x1b[23~", ext(133)}, Case{"F12", "\x1b[24~", ext(134)},
        Case{"F1 rxvt", "\x1b[11~", ext(59)}, Case{"F1 linux", "\x1b[[A", ext(59)},
        Case{"F5 linux", "\x1b[[E", ext(63)}, Case{"Shift+F1", "\x1b[1;2P", ext(84)},
        Case{"Shift+F10", "\x1b[21;2~", ext(93)}, Case{"Ctrl+F1", "\x1b[1;5P", ext(94)},
        Case{"Ctrl+F10", "\x1b[21;5~", ext(103)}, Case{"Alt+F1", "\x1b[1;3P", ext(104)},
        Case{"Alt+F6", "\x1b[17;3~", ext(109)}, Case{"Alt+F10", "\x1b[21;3~", ext(113)},
        Case{"Alt+Ctrl+F2 takes Alt", "\x1b[1;7Q", ext(105)},
        Case{"Shift+F1 old xterm", "\x1bO2P", ext(84)}, Case{"Shift+F11", "\x1b[23;2~", ext(135)},
        Case{"Shift+F12", "\x1b[24;2~", ext(136)}, Case{"Ctrl+F11", "\x1b[23;5~", ext(137)},
        Case{"Ctrl+F12", "\x1b[24;5~", ext(138)}, Case{"Alt+F11", "\x1b[23;3~", ext(139)},
        Case{"Alt+F12", "\x1b[24;3~", ext(140)}, Case{"Ctrl+F3 rxvt", "\x1b[13^", ext(96)},
        Case{"Shift+F11 rxvt", "\x1b[23$", ext(135)},
        Case{"Alt+F1 by Esc prefix", "\x1b\x1bOP", ext(104)}));

INSTANTIATE_TEST_SUITE_P(
    CursorKeys, SingleKey,
    testing::Values(
        Case{"Home", "\x1b[H", ext(71)}, Case{"Home ss3", "\x1bOH", ext(71)},
        Case{"Home vt", "\x1b[1~", ext(71)}, Case{"Home rxvt", "\x1b[7~", ext(71)},
        Case{"Up", "\x1b[A", ext(72)}, Case{"Up ss3", "\x1bOA", ext(72)},
        Case{"PgUp", "\x1b[5~", ext(73)}, Case{"Left", "\x1b[D", ext(75)},
        Case{"Right", "\x1bOC", ext(77)}, Case{"End", "\x1b[F", ext(79)},
        Case{"End vt", "\x1b[4~", ext(79)}, Case{"End rxvt", "\x1b[8~", ext(79)},
        Case{"Down", "\x1b[B", ext(80)}, Case{"PgDn", "\x1b[6~", ext(81)},
        Case{"Ins", "\x1b[2~", ext(82)}, Case{"Del", "\x1b[3~", ext(83)},
        Case{"Shift+Up is Up", "\x1b[1;2A", ext(72)}, Case{"Ctrl+Left", "\x1b[1;5D", ext(115)},
        Case{"Ctrl+Right", "\x1b[1;5C", ext(116)}, Case{"Ctrl+PgUp", "\x1b[5;5~", ext(132)},
        Case{"Alt+Down", "\x1b[1;3B", ext(160)}, Case{"Alt+Del", "\x1b[3;3~", ext(163)},
        Case{"Ctrl+Up rxvt", "\x1bOa", ext(141)}, Case{"Shift+Down rxvt", "\x1b[b", ext(80)},
        Case{"Alt+Up by Esc prefix", "\x1b\x1b[A", ext(152)},
        Case{"Shift+Tab", "\x1b[Z", Keystroke{15, 0}},
        Case{"keypad Enter", "\x1bOM", Keystroke{28, 13}}));

// The keypad in application mode, as xterm, tmux and alacritty send it there: what the keys
// type with Num Lock on, with the keypad's scan codes.
INSTANTIATE_TEST_SUITE_P(KeypadKeys, SingleKey,
                         testing::Values(Case{"keypad 0", "\x1bOp", Keystroke{82, '0'}},
                                         Case{"keypad 1", "\x1bOq", Keystroke{79, '1'}},
                                         Case{"keypad 5", "\x1bOu", Keystroke{76, '5'}},
                                         Case{"keypad 7", "\x1bOw", Keystroke{71, '7'}},
                                         Case{"keypad 9", "\x1bOy", Keystroke{73, '9'}},
                                         Case{"keypad point", "\x1bOn", Keystroke{83, '.'}},
                                         Case{"keypad plus", "\x1bOk", Keystroke{78, '+'}},
                                         Case{"keypad minus", "\x1bOm", Keystroke{74, '-'}},
                                         Case{"keypad times", "\x1bOj", Keystroke{55, '*'}},
                                         Case{"keypad divide", "\x1bOo", Keystroke{53, '/'}},
                                         Case{"keypad equals", "\x1bOX", Keystroke{13, '='}},
                                         Case{"keypad comma", "\x1bOl", Keystroke{51, ','}}));

INSTANTIATE_TEST_SUITE_P(
    OrdinaryKeys, SingleKey,
    testing::Values(
        Case{"Enter", "\r", Keystroke{28, 13}}, Case{"Ctrl+Enter", "\n", Keystroke{28, 10}},
        Case{"Esc", "\x1b", Keystroke{1, 27}}, Case{"Backspace DEL", "\x7f", Keystroke{14, 8}},
        Case{"Backspace BS", "\x08", Keystroke{14, 8}}, Case{"Tab", "\t", Keystroke{15, 9}},
        Case{"Space", " ", Keystroke{57, 32}}, Case{"a", "a", Keystroke{30, 'a'}},
        Case{"Q", "Q", Keystroke{16, 'Q'}}, Case{"semicolon", ";", Keystroke{39, ';'}},
        Case{"digit", "7", Keystroke{8, '7'}}, Case{"tilde", "~", Keystroke{41, '~'}},
        Case{"Ctrl+A", "\x01", Keystroke{30, 1}}, Case{"Ctrl+C", "\x03", Keystroke{46, 3}},
        Case{"Ctrl+S", "\x13", Keystroke{31, 19}}, Case{"Ctrl+Z", "\x1a", Keystroke{44, 26}},
        Case{"Alt+A",
             "\x1b"
             "a",
             ext(30)},
        Case{"Alt+Q", "\x1bq", ext(16)},
        Case{"Alt+Shift+D",
             "\x1b"
             "D",
             ext(32)},
        Case{"Alt+O after the wait", "\x1bO", ext(24)},
        Case{"Alt+1",
             "\x1b"
             "1",
             ext(120)},
        Case{"Alt+0",
             "\x1b"
             "0",
             ext(129)},
        Case{"Alt+=", "\x1b=", ext(131)}, Case{"a umlaut", "\xc3\xa4", Keystroke{0, 132}},
        Case{"sharp s", "\xc3\x9f", Keystroke{0, 225}},
        Case{"box double horizontal", "\xe2\x95\x90", Keystroke{0, 205}},
        Case{"no-break space", "\xc2\xa0", Keystroke{0, 255}}));

TEST(KeyDecoder, DropsWhatHasNoBiosKey) {
    struct Dropped {
        const char* name;
        std::string bytes;
    };
    const Dropped dropped[] = {
        {"euro sign", "\xe2\x82\xac"},
        {"emoji", "\xf0\x9f\x98\x80"},
        {"smiley glyph would be Ctrl+A", "\xe2\x98\xba"},
        {"stray continuation", "\x80"},
        {"invalid lead", "\xff"},
        {"overlong slash", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"cut-short sequence", "\xe2\x95"},
        {"unknown CSI", "\x1b[200~"},
        {"mouse report", "\x1b[<0;12;5M"},
        {"unfinished CSI", "\x1b[1;"},
    };
    for (const Dropped& d : dropped) {
        EXPECT_TRUE(decode(d.bytes).empty()) << d.name;
    }
}

TEST(KeyDecoder, InvalidUtf8DoesNotSwallowTheNextKey) {
    std::vector<Keystroke> keys = decode(
        "\xc3"
        "a\xe2\x95"
        "b");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].ch, 'a');
    EXPECT_EQ(keys[1].ch, 'b');
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
    std::vector<Keystroke> keys = decode("\x1b[Ax\x1bOP\x1b[6~\r");
    std::vector<Keystroke> want = {ext(72), Keystroke{45, 'x'}, ext(59), ext(81),
                                   Keystroke{28, 13}};
    EXPECT_EQ(keys, want);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWithinTheDelay) {
    const std::vector<std::string> pieces[] = {
        {"\x1b", "[", "2", "1", ";", "3", "~"},
        {"\x1bO", "P"},
        {"\x1b[1;", "5D"},
        {"\xc3", "\xa4"},
        {"\xe2", "\x95", "\x90"},
    };
    const Keystroke want[] = {ext(113), ext(59), ext(115), Keystroke{0, 132}, Keystroke{0, 205}};
    for (size_t i = 0; i < std::size(pieces); ++i) {
        KeyDecoder d;
        milliseconds t(0);
        for (const std::string& piece : pieces[i]) {
            EXPECT_FALSE(d.has_keys()) << i;
            d.feed(piece, t);
            t += milliseconds(10);  // each gap shorter than the Esc delay
        }
        EXPECT_EQ(d.take(), want[i]) << i;
        EXPECT_FALSE(d.take()) << i;
        EXPECT_FALSE(d.deadline()) << i;
    }
}

TEST(KeyDecoder, BareEscArrivesOnceTheDelayHasPassed) {
    KeyDecoder d;
    d.feed("\x1b", milliseconds(1000));
    ASSERT_TRUE(d.deadline());
    EXPECT_EQ(*d.deadline(), milliseconds(1025));
    d.tick(milliseconds(1024));
    EXPECT_FALSE(d.has_keys());
    d.tick(milliseconds(1025));
    EXPECT_EQ(d.take(), (Keystroke{1, 27}));
    EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, EscThenLetterLateIsEscAndTheLetterNotAlt) {
    KeyDecoder d;
    d.feed("\x1b", milliseconds(0));
    d.feed("x", milliseconds(30));
    EXPECT_EQ(d.take(), (Keystroke{1, 27}));
    EXPECT_EQ(d.take(), (Keystroke{45, 'x'}));

    KeyDecoder quick;
    quick.feed("\x1b", milliseconds(0));
    quick.feed("x", milliseconds(5));
    EXPECT_EQ(quick.take(), ext(45));  // Alt+X
    EXPECT_FALSE(quick.take());
}

TEST(KeyDecoder, EscThenBracketLateIsNotASequence) {
    KeyDecoder d;
    d.feed("\x1b", milliseconds(0));
    d.feed("[A", milliseconds(40));
    std::vector<Keystroke> keys;
    while (auto k = d.take()) {
        keys.push_back(*k);
    }
    std::vector<Keystroke> want = {Keystroke{1, 27}, Keystroke{26, '['}, Keystroke{30, 'A'}};
    EXPECT_EQ(keys, want);
}

// Bytes fed with the time they arrived, however late the program looks: what matters for an
// Esc is how long it has stood alone, not how long ago the program last read. (A key typed
// during a slow drive call is looked at once the call is back.)
TEST(KeyDecoder, KeysByTheTimeTheirBytesArrived) {
    struct Arrival {
        std::string bytes;
        int at_ms;
    };
    struct ArrivalCase {
        const char* name;
        std::vector<Arrival> arrivals;
        int look_ms;
        std::vector<Keystroke> keys;  // all there at that look
    };
    const Keystroke esc{1, 27};
    const ArrivalCase cases[] = {
        {"an Esc during a second-long call is Esc when it is back", {{"\x1b", 0}}, 1000, {esc}},
        {"an Esc looked at within its delay is not a key yet", {{"\x1b", 0}}, 10, {}},
        {"a sequence split during the call is one key", {{"\x1b", 0}, {"[A", 1}}, 1000, {ext(72)}},
        {"Esc then a letter at once is Alt with it", {{"\x1b", 0}, {"x", 1}}, 1000, {ext(45)}},
        {"Esc then a letter later is both",
         {{"\x1b", 0}, {"x", 500}},
         1000,
         {esc, Keystroke{45, 'x'}}},
        {"a letter, then an Esc just before the look",
         {{"x", 0}, {"\x1b", 990}},
         1000,
         {Keystroke{45, 'x'}}},
    };
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        for (const Arrival& a : c.arrivals) {
            d.feed(a.bytes, milliseconds(a.at_ms));
        }
        d.tick(milliseconds(c.look_ms));
        std::vector<Keystroke> keys;
        while (auto k = d.take()) {
            keys.push_back(*k);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

// What a terminal sends for Ctrl with a digit or punctuation key and for Alt with a key that
// types no letter, as the BIOS reports those keys.
TEST(KeyDecoder, CtrlAndAltWithKeysThatAreNoLetters) {
    struct Translation {
        const char* name;
        std::string bytes;
        std::vector<Keystroke> keys;
    };
    const Translation table[] = {
        {"Ctrl+2", std::string(1, '\0'), {{3, 0}}},
        {"Ctrl+\\", "\x1c", {{43, 0x1C}}},
        {"Ctrl+]", "\x1d", {{27, 0x1D}}},
        {"Ctrl+6", "\x1e", {{7, 0x1E}}},
        {"Ctrl+-", "\x1f", {{12, 0x1F}}},
        {"Alt+Tab", "\x1b\t", {ext(165)}},
        {"Alt+Enter", "\x1b\r", {ext(28)}},
        {"Alt+Backspace as DEL", "\x1b\x7f", {ext(14)}},
        {"Alt+Backspace as BS", "\x1b\x08", {ext(14)}},
        {"Alt+Space", "\x1b ", {{57, ' '}}},
        // Alt+Esc sends what Esc pressed twice sends: it stays two Esc keys, so that leaving a
        // window with Esc and pressing Esc again never merges into one key.
        {"Alt+Esc", "\x1b\x1b", {{1, 27}, {1, 27}}},
    };
    for (const Translation& t : table) {
        EXPECT_EQ(decode(t.bytes), t.keys) << t.name;
    }
}

TEST(KeyDecoder, TerminfoSequencesAddToAndOverrideTheCommonOnes) {
    KeyDecoder d;
    d.add_sequences({{"\x1b[25~", KeyEvent{NamedKey::f3, mods::shift}},    // rxvt's Shift+F3
                     {"\x1b[11~", KeyEvent{NamedKey::f12, mods::none}}});  // an odd terminal
    d.feed("\x1b[25~\x1b[11~", milliseconds(0));
    EXPECT_EQ(d.take(), ext(86));
    EXPECT_EQ(d.take(), ext(134));

    // In one batch the later of two equal sequences wins; a single byte is no sequence.
    d.add_sequences({{"\x1b[11~", KeyEvent{NamedKey::f1, mods::none}},
                     {"\x1b[11~", KeyEvent{NamedKey::f2, mods::none}},
                     {"q", KeyEvent{NamedKey::f5, mods::none}}});
    d.feed("\x1b[11~q", milliseconds(1));
    EXPECT_EQ(d.take(), ext(60));
    EXPECT_EQ(d.take(), (Keystroke{16, 'q'}));
}

TEST(KeyDecoder, ClearForgetsHeldBytes) {
    KeyDecoder d;
    d.feed("\x1b[1;", milliseconds(0));
    d.clear();
    d.feed("A", milliseconds(1));
    EXPECT_EQ(d.take(), (Keystroke{30, 'A'}));
}

}  // namespace
}  // namespace voltab::terminal
