#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "app/endings.h"
#include "core/wait_key.h"
#include "dos/resident_service.h"
#include "tests/support/system_fixture.h"

namespace voltab::app {
namespace {

using core::Key;
using core::Place;
using core::upper_case_code;
using core::wait_key;
using test::SystemFixture;

constexpr uint8_t attr_window = 31;       // bright white on blue
constexpr uint8_t attr_hot = 0x1B;        // light cyan on blue
constexpr uint8_t attr_rest = 0x1E;       // yellow on blue
constexpr uint8_t attr_highlight = 0x5E;  // yellow on magenta

// The item (1..8) shown highlighted, or 0 when none is.
int highlighted_item(const test::ScreenDump& s) {
    int found = 0;
    for (int n = 1; n <= 8; ++n) {
        if (s.attr(n + 3, 6) == attr_highlight) {
            found = found ? -1 : n;
        }
    }
    return found;
}

struct MenuFixture : SystemFixture {
    MenuFixture() {
        EXPECT_EQ(start(), Place::main_screen);
        EXPECT_EQ(enter(sys, Place::main_screen), Place::menu_reset);
    }
};

TEST(MainScreen, BannerTitleWindowsShadowsAndItems) {
    MenuFixture f;
    f.h.keys.add(pc::Keystroke{0, 0});  // nothing: the loop waits
    auto r = f.run(Place::menu_reset);
    ASSERT_FALSE(r.ended);
    auto s = f.screen();

    EXPECT_EQ(s.text(1, 14, 63), std::string(" VOLTAB v3.0   (C) VOLTAB developers, LAN edition "));
    EXPECT_EQ(s.ch(1, 1), 218);
    EXPECT_EQ(s.ch(1, 78), 191);
    EXPECT_EQ(s.ch(1, 13), 196);
    for (int col = 14; col <= 63; ++col) {
        EXPECT_EQ(s.attr(1, col), attr_window);
    }
    EXPECT_EQ(s.text(2, 6, 74),
              "   Network Drive Utility Program for the LANtastic Network Manager   ");
    EXPECT_EQ(s.attr(2, 6), 0x1F);
    // The header's left shadow wraps: columns 79-80 of rows 1 to 3 and row 4 from 1 to 76.
    for (int row = 1; row <= 3; ++row) {
        for (int col = 79; col <= 80; ++col) {
            EXPECT_EQ(s.at(row, col), (test::Cell{32, 0})) << row << "," << col;
        }
    }
    for (int col = 1; col <= 76; ++col) {
        if (col >= 2 && col <= 16) {
            continue;  // under the menu window and its shadow
        }
        EXPECT_EQ(s.at(4, col), (test::Cell{32, 0})) << col;
    }
    EXPECT_EQ(s.at(4, 77), (test::Cell{32, 7}));  // the screen's light grey on black
    // Menu window rows 3-12, columns 4-16; its top border lies over the header's bottom.
    EXPECT_EQ(s.ch(3, 4), 218);
    EXPECT_EQ(s.ch(3, 16), 191);
    EXPECT_EQ(s.ch(12, 4), 192);
    EXPECT_EQ(s.ch(12, 16), 217);
    EXPECT_EQ(s.ch(7, 4), 179);
    // Its shadow: columns 2-3 of rows 4-12 and row 13 from column 2 to 14.
    for (int row = 4; row <= 12; ++row) {
        EXPECT_EQ(s.at(row, 2), (test::Cell{32, 0}));
        EXPECT_EQ(s.at(row, 3), (test::Cell{32, 0}));
    }
    for (int col = 2; col <= 14; ++col) {
        EXPECT_EQ(s.at(13, col), (test::Cell{32, 0})) << col;
    }
    EXPECT_EQ(s.at(13, 15), (test::Cell{32, 7}));
    EXPECT_EQ(s.at(5, 1), (test::Cell{32, 7}));
    const char* labels[] = {"",        " Drvs  ", " Space ", " QdosN ", " Edit  ",
                            " Net   ", " MgrNt ", " Help  ", " Abort "};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(s.text(n + 3, 6, 12), labels[n]);
        if (n > 1) {
            EXPECT_EQ(s.attr(n + 3, 6), attr_hot);
            EXPECT_EQ(s.attr(n + 3, 7), attr_hot);
            EXPECT_EQ(s.attr(n + 3, 8), attr_rest);
            EXPECT_EQ(s.attr(n + 3, 12), attr_rest);
        }
    }
    EXPECT_EQ(highlighted_item(s), 1);
    // The cursor stands in column 1 of the row below the highlighted item.
    EXPECT_EQ(f.console.row(), 5);
    EXPECT_EQ(f.console.column(), 1);
}

struct KeyCase {
    const char* name;
    std::vector<pc::Keystroke> keys;
    int highlight;  // item highlighted afterwards
    Place action;   // Place::ended: the loop still waits
    bool tone;      // the 1000 Hz tone sounded
};

pc::Keystroke ch(uint8_t c) {
    return {0, c};
}
pc::Keystroke ext(uint8_t scan) {
    return {scan, 0};
}

TEST(MainMenu, KeyTable) {
    const KeyCase cases[] = {
        {"Esc", {ch(27)}, 8, Place::confirm_exit, false},
        {"F1", {ext(59)}, 7, Place::help_level_1, false},
        {"semicolon", {ch(';')}, 7, Place::help_level_1, false},
        {"Down", {ext(80)}, 2, Place::ended, false},
        {"Down twice", {ext(80), ext(80)}, 3, Place::ended, false},
        {"Up wraps", {ext(72)}, 8, Place::ended, false},
        {"Down wraps", {ext(72), ext(80)}, 1, Place::ended, false},
        {"PgUp on 1", {ext(73)}, 8, Place::ended, false},
        {"PgUp on 3", {ext(80), ext(80), ext(73)}, 1, Place::ended, false},
        {"PgDn", {ext(81)}, 8, Place::ended, false},
        {"PgDn on 8", {ext(81), ext(81)}, 1, Place::ended, false},
        {"Alt+F1 is Up", {ext(104)}, 8, Place::ended, false},
        {"Alt+F2 is PgUp", {ext(105)}, 8, Place::ended, false},
        {"Alt+F9 is Down", {ext(112)}, 2, Place::ended, false},
        {"Alt+F10 is PgDn", {ext(113)}, 8, Place::ended, false},
        {"Alt+F6 is Enter", {ext(80), ext(109)}, 2, Place::drive_report, false},
        {"d", {ch('d')}, 1, Place::drive_report, false},
        {"S", {ch('S')}, 2, Place::drive_report, false},
        {"q", {ch('q')}, 3, Place::external_command, false},
        {"E", {ch('E')}, 4, Place::external_command, false},
        {"n", {ch('n')}, 5, Place::external_command, false},
        {"M is a hot letter", {ch('M')}, 6, Place::external_command, false},
        {"h", {ch('h')}, 7, Place::help_level_1, false},
        {"a", {ch('a')}, 8, Place::confirm_exit, false},
        {"hot letter from item 3", {ext(80), ext(80), ch('h')}, 7, Place::help_level_1, false},
        {"Enter", {ext(80), ext(80), ext(80), ch(13)}, 4, Place::external_command, false},
        {"Right", {ext(81), ext(77)}, 8, Place::confirm_exit, false},
        {"F2", {ext(80), ext(60)}, 1, Place::menu_reset, true},
        {"F10", {ext(68)}, 1, Place::menu_reset, true},
        {"Space", {ext(80), ch(' ')}, 1, Place::menu_reset, true},
        {"Left", {ext(75)}, 1, Place::menu_reset, true},
        {"Home", {ext(71)}, 1, Place::menu_reset, true},
        {"digit", {ch('5')}, 1, Place::menu_reset, true},
        {"other letter", {ch('x')}, 1, Place::menu_reset, true},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f;
        for (auto k : c.keys) {
            f.h.keys.add(k);
        }
        Place got = Place::ended;
        try {
            got = menu_reset(f.sys);
        } catch (const test::ScriptEnded&) {
        }
        EXPECT_EQ(got, c.action);
        if (got == Place::menu_reset) {
            try {
                menu_reset(f.sys);  // redraws, then waits for the next key
            } catch (const test::ScriptEnded&) {
            }
        }
        EXPECT_EQ(highlighted_item(f.screen()), c.highlight);
        bool toned = !f.h.sound.tones.empty() && f.h.sound.tones.back().hz == 1000 &&
                     f.h.sound.tones.back().ticks == 3;
        EXPECT_EQ(toned, c.tone);
        if (got == Place::drive_report) {
            EXPECT_EQ(f.sys.space_request, c.highlight == 2 ? 1 : 0);
        }
    }
}

TEST(MainMenu, CommandLinesOfTheExternalItems) {
    struct Case {
        char letter;
        const char* command;
    };
    for (Case c : {Case{'Q', "QDNET"}, Case{'e', "ED C:\\UTIL\\VOLTAB.DAT"}, Case{'N', "NET"},
                   Case{'m', "NET_MGR"}}) {
        MenuFixture f;
        f.h.key(uint8_t(c.letter));
        EXPECT_EQ(menu_reset(f.sys), Place::external_command);
        EXPECT_EQ(f.sys.command_line, c.command);
    }
}

TEST(WaitKey, UpperCasesBothBytesAndTheSevenLetters) {
    struct Case {
        int in, out;
    };
    for (Case c : {Case{'a', 'A'}, Case{'z', 'Z'}, Case{'A', 'A'}, Case{'0', '0'}, Case{132, 142},
                   Case{148, 153}, Case{129, 154}, Case{130, 144}, Case{164, 165}, Case{134, 143},
                   Case{135, 128}, Case{97 - 1, 96}, Case{123, 123}, Case{0, 0}}) {
        EXPECT_EQ(upper_case_code(c.in), c.out) << c.in;
    }
    SystemFixture f;
    f.h.extended(104);  // Alt+F1: scan 104 becomes 72
    const Key& k = wait_key(f.sys);
    EXPECT_EQ(k.key_is_extended, 1);
    EXPECT_EQ(k.key_code, 72);
    EXPECT_EQ(k.key_text, std::string("\0H", 2));
}

TEST(MainScreen, RedrawsKeepTheWindowStackWithinItsBounds) {
    MenuFixture f;
    for (int i = 0; i < 200; ++i) {
        enter(f.sys, Place::main_screen);
    }
    EXPECT_EQ(f.sys.windows.window_depth, 2);
}

TEST(ExitRequest, DeclinedRestoresTheScreenAndResetsTheMenu) {
    for (uint8_t key : {uint8_t('n'), uint8_t(' '), uint8_t(27)}) {
        MenuFixture f;
        f.h.extended(80);
        f.h.key(27);
        f.h.key(key);
        auto before_exit = [&] {
            MenuFixture g;
            g.h.extended(80);
            g.h.key(27);
            try {
                menu_reset(g.sys);
            } catch (const test::ScriptEnded&) {
            }
            return g.screen();
        }();
        EXPECT_EQ(menu_reset(f.sys), Place::confirm_exit);
        auto mid = f.screen();
        EXPECT_EQ(highlighted_item(mid), 8);
        EXPECT_EQ(enter(f.sys, Place::confirm_exit), Place::menu_reset);
        auto after = f.screen();
        // The window is gone: the cells under it are back as they were.
        for (int row = 6; row <= 11; ++row) {
            for (int col = 10; col <= 38; ++col) {
                EXPECT_EQ(after.at(row, col), before_exit.at(row, col)) << row << "," << col;
            }
        }
        EXPECT_EQ(f.sys.windows.window_depth, 2);
        EXPECT_TRUE(f.h.sound.tones.empty());
    }
}

TEST(ExitRequest, WindowTitleAndQuestion) {
    MenuFixture f;
    try {
        enter(f.sys, Place::confirm_exit);
    } catch (const test::ScriptEnded&) {
    }
    auto s = f.screen();
    // Right-aligned on the top border, with the border on either side of it.
    EXPECT_EQ(s.text(6, 15, 35), " Exit to DOS Request ");
    EXPECT_EQ(s.ch(6, 12), 218);
    for (int col : {13, 14, 36}) {
        EXPECT_EQ(s.ch(6, col), 196) << col;
    }
    EXPECT_EQ(s.ch(6, 37), 191);
    EXPECT_EQ(s.text(8, 19, 30), "Quit (Y/N)  ");
    EXPECT_EQ(s.attr(8, 19), 79);
}

TEST(Endings, NormalTerminationLeavesOnlyTheBannerAndRemovesTheService) {
    for (uint8_t yes : {uint8_t('Y'), uint8_t('y')}) {
        SystemFixture f;
        pc::FarPtr before = f.h.pc.vector(dos::service_interrupt);
        f.h.key(27);
        f.h.key(yes);
        auto r = f.run(f.start());
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_status, 0);
        auto s = f.screen();
        EXPECT_EQ(s.text(1, 1, 76),
                  "  << Normal Termination - VOLTAB v3.0   Thank you for using this utility! >>");
        EXPECT_EQ(s.attr(1, 1), 15);
        for (int row = 2; row <= 25; ++row) {
            EXPECT_EQ(s.text(row), std::string(80, ' ')) << row;
        }
        EXPECT_EQ(f.console.row(), 2);
        EXPECT_EQ(f.h.sound.tones.back().hz, 4000);
        EXPECT_EQ(f.h.sound.tones.back().ticks, 1);
        EXPECT_EQ(f.h.pc.vector(dos::service_interrupt), before);
        EXPECT_FALSE(f.sys.service.installed);
        EXPECT_EQ(f.kernel.exit_code(), std::optional<int>(0));
    }
}

TEST(Help, LevelOneReturnsThroughMenuReset) {
    MenuFixture f;
    f.h.extended(80);
    f.h.extended(80);
    f.h.extended(59);  // F1
    f.h.key('x');      // closes help
    auto r = f.run(Place::menu_reset);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::menu_reset);
    EXPECT_EQ(highlighted_item(f.screen()), 1);
    EXPECT_EQ(f.sys.windows.window_depth, 2);
}

}  // namespace
}  // namespace voltab::app
