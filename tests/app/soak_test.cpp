// Random keys over the whole program: the main menu, the help screens, the drive report and
// list, the space analysis and the external commands, with the exit request always declined.

#include <gtest/gtest.h>

#include <random>

#include "app/dispatcher.h"
#include "tests/support/system_fixture.h"

namespace voltab::app {
namespace {

using core::Place;
using test::SystemFixture;
using test::TempDir;

// Keys of every kind; the two that end the program (Y to the exit request and F10 in the drive
// list) are left out so the soak runs its full length.
pc::Keystroke random_key(std::mt19937& rng) {
    for (;;) {
        int kind = int(rng() % 4);
        pc::Keystroke k;
        if (kind == 0) {
            k = {0, uint8_t(rng() % 256)};  // any character
        } else if (kind == 1) {
            k = {uint8_t(rng() % 256), 0};  // any extended key
        } else {
            // The keys that mean something somewhere.
            static const pc::Keystroke useful[] = {
                {72, 0},  {80, 0},  {73, 0},  {81, 0},  {77, 0},  {75, 0},  {59, 0},  {60, 0},
                {0, 13},  {0, 27},  {0, ' '}, {0, 'd'}, {0, 'S'}, {0, 'h'}, {0, 'a'}, {0, 'C'},
                {0, 'D'}, {0, 'e'}, {0, 'q'}, {0, 'n'}, {0, 'M'}, {0, 'F'}, {0, ';'}};
            k = useful[rng() % std::size(useful)];
        }
        bool yes = k.ch == 'y' || k.ch == 'Y';
        bool f10 = k.ch == 0 && k.scan == 68;
        if (!yes && !f10) {
            return k;
        }
    }
}

TEST(Soak, TwentyThousandRandomKeys) {
    TempDir c, d, f;
    c.write("UTIL/VOLTAB.DAT",
            test::notes_file({"0A", "0B", "3Local disk", "2Second", "4Gone", "5Third"}));
    c.make_dir("DOCS/OLD");
    d.make_dir("WORK");
    SystemFixture fx({{'C', c.path().string()},
                      {'D', d.path().string()},
                      {'E', (c.path() / "missing").string()},
                      {'F', f.path().string()}},
                     pc::Adapter::color, c.path().string());
    fx.use_commands({{"QDNET", {"/bin/true"}},
                     {"ED", {"/bin/true"}},
                     {"NET", {"/bin/true"}},
                     {"NET_MGR", {"/bin/true"}}});
    std::mt19937 rng(20261222);
    // Most keys are typed when the program waits; the others arrive while it is busy (a scan
    // or an analysis takes them).
    for (int i = 0; i < 20000; ++i) {
        pc::Keystroke k = random_key(rng);
        if (rng() % 10 < 7) {
            fx.h.keys.add_when_idle(k);
        } else {
            fx.h.keys.add(k);
        }
    }
    // From any screen (a paused scan included), six Spaces lead back to the main menu's loop.
    for (int i = 0; i < 6; ++i) {
        fx.h.key_when_idle(' ');
    }

    Place place = fx.start();
    try {
        while (place != Place::ended) {
            place = enter(fx.sys, place);
            ASSERT_GE(fx.sys.windows.window_depth, 0);
            ASSERT_LE(fx.sys.windows.window_depth, window::window_stack_bound - 1);
            ASSERT_EQ(fx.sys.windows.save_buffer.size(), size_t(window::save_buffer_bound + 1));
            for (int k = 1; k <= fx.sys.windows.window_depth + 1; ++k) {
                ASSERT_GE(fx.sys.windows.window_stack[size_t(k)].save_start, 0);
                ASSERT_LE(fx.sys.windows.window_stack[size_t(k)].save_start,
                          window::save_buffer_bound + 1);
            }
        }
    } catch (const test::ScriptEnded&) {
    }
    ASSERT_NE(place, Place::ended) << "the program ended during the soak";
    EXPECT_EQ(fx.h.keys.pending(), 0u);

    // The screen after the last menu_reset is a fresh main screen.
    SystemFixture fresh({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    try {
        fresh.run(fresh.start());
    } catch (const test::ScriptEnded&) {
    }
    auto got = fx.screen();
    auto want = fresh.screen();
    EXPECT_TRUE(got == want) << got.differences(want).size() << " cells differ, first at row "
                             << (got.differences(want).empty() ? 0
                                                               : got.differences(want)[0].first);
}

}  // namespace
}  // namespace voltab::app
