#include "help/help.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "help/help_texts.h"
#include "platform/console/console.h"
#include "tests/support/headless.h"
#include "tests/window/window_test_support.h"
#include "window/window.h"

namespace voltab::help {
namespace {

constexpr uint8_t help_attribute = 94;  // yellow on magenta

// Keys that photograph the screen when the program first looks for one, that is while the
// help window waits for its key.
class SnapshotKeys final : public pc::KeySource {
  public:
    explicit SnapshotKeys(const pc::Pc& pc) : pc_(pc) {}
    void add(pc::Keystroke k) { keys_.push_back(k); }
    size_t pending() const { return keys_.size(); }
    std::optional<test::ScreenDump> shot;

    std::optional<pc::Keystroke> poll() override {
        if (!shot) {
            shot = test::ScreenDump::of(pc_);
        }
        if (keys_.empty()) {
            return std::nullopt;
        }
        pc::Keystroke k = keys_.front();
        keys_.pop_front();
        return k;
    }
    std::optional<pc::Keystroke> wait(pc::Duration) override {
        if (keys_.empty()) {
            throw test::ScriptEnded();
        }
        return poll();
    }

  private:
    const pc::Pc& pc_;
    std::deque<pc::Keystroke> keys_;
};

// A system over a screen of distinct cells with one window already open beneath the help.
struct HelpFixture {
    HelpFixture() : console(h.pc), sys(h.pc, console), keys(h.pc) {
        h.pc.set_key_source(&keys);
        sys.windows.allocate();
        for (uint16_t i = 0; i < 2000; ++i) {
            h.pc.memory.write16(pc::seg::color_video, uint16_t(i * 2), uint16_t(i * 40503u + 1));
        }
        window::open_window(h.pc, sys.windows, 3, 4, 10, 13, 31, 1, 1, 1);
        console.set_colors(10, 2);
        console.locate(24, 33);
        sys.windows.box_observer = &frame_counter;
    }

    test::HeadlessPc h;
    console::Console console;
    core::System sys;
    SnapshotKeys keys;
    int frames = 0;
    window::BoxCallback frame_counter{[this](const window::Box&) { ++frames; }};
};

// A line of text as the window shows it: its screen row, and the text from the window's
// second interior column on.
struct ShownLine {
    int row;
    std::string_view text;
};

struct Level {
    const char* name;
    HelpGeometry window;
    std::string_view title;
    int title_column;
    std::vector<ShownLine> lines;
    void (*show)(core::System&);
};

void show_level_1(core::System& sys) {
    EXPECT_EQ(show_help_level_1(sys), core::Place::menu_reset);
}

const Level levels[] = {
    {"level 1",
     {6, 13, 18, 65},
     " Help Level 1 Request Invoked ",
     30,
     {
         {8, "DRVS  displays the drives and their current default directory "},
         {9, "      which are currently available for your use.             "},
         {11, "SPACE displays the drives and their amount of Free Space as   "},
         {12, "      well as the Total Space for each. Also, the sum of both "},
         {13, "      Free Space and Total Space for all drives are shown.    "},
         {15, "QDOSN invokes DOS shell to QDOS Network Manager file utility. "},
         {17, "EDIT  invokes DOS shell to EDit the VOLTAB.DAT file data.     "},
         {19, "NET   invokes DOS shell to run LANtastic's NET utility.       "},
         {21, "MgrNT invokes DOS shell to run LANtastic's MGR_NET utility.   "},
     },
     show_level_1},
    {"level 2",
     {5, 7, 17, 66},
     " Help Level 2 Request Invoked ",
     24,
     {
         {7, "F1     Displays this help screen. (Help Level 2)              "},
         {9, "F2     Displays the drives and their amount of Free Space as  "},
         {10, "       well as the Total Space for each. Also, the sum of both"},
         {11, "       Free Space and Total Space for all drives are shown.   "},
         {13, "F10    Terminates to DOS logged to the selected drive. The    "},
         {14, "       space statistics for the selected drive are displayed. "},
         {16, "       Use the Arrow Up/Dn and PgUp/PgDn keys to point.       "},
         {17, "       Use the Arrow Right or ENTER key to actually select.   "},
         {19, "SPACE returns you to the Main Menu.                           "},
     },
     show_help_level_2},
};

TEST(HelpScreens, WindowWhileWaiting) {
    for (const Level& level : levels) {
        SCOPED_TRACE(level.name);
        HelpFixture f;
        f.keys.add(pc::Keystroke{pc::scan::esc, 27});
        level.show(f.sys);
        ASSERT_TRUE(f.keys.shot.has_value());
        const test::ScreenDump& s = *f.keys.shot;
        const HelpGeometry& g = level.window;
        const int bottom = g.top + g.height - 1;
        const int right = g.left + g.width - 1;

        EXPECT_EQ(s.text(g.top, level.title_column, level.title_column + 29), level.title);
        EXPECT_EQ(s.ch(g.top, level.title_column - 1), 0xC4);
        EXPECT_EQ(s.text(bottom, g.left + 2, g.left + 28), " Press any key to continue ");
        EXPECT_EQ(s.ch(bottom, g.left + 29), 0xC4);
        EXPECT_EQ(s.ch(g.top, g.left), 0xDA);
        EXPECT_EQ(s.ch(bottom, right), 0xD9);

        // Every interior row: blank but for its line, which starts one column in.
        std::vector<std::string> rows(size_t(g.height), std::string(size_t(g.width - 2), ' '));
        for (const ShownLine& line : level.lines) {
            ASSERT_EQ(line.text.size(), 62u) << "row " << line.row;
            rows[size_t(line.row - g.top)].replace(1, line.text.size(), line.text);
        }
        for (int offset = 1; offset < g.height - 1; ++offset) {
            EXPECT_EQ(s.text(g.top + offset, g.left + 1, right - 1), rows[size_t(offset)])
                << "row " << g.top + offset;
            EXPECT_EQ(s.ch(g.top + offset, g.left), 0xB3);
            EXPECT_EQ(s.ch(g.top + offset, right), 0xB3);
        }
        for (int row = g.top; row <= bottom; ++row) {
            for (int col = g.left; col <= right; ++col) {
                ASSERT_EQ(s.attr(row, col), help_attribute) << row << "," << col;
            }
        }
        // Left shadow, in the cells of the window beneath too.
        EXPECT_EQ(s.at(g.top + 1, g.left - 2), (test::Cell{' ', 0}));
        EXPECT_EQ(s.at(bottom + 1, right - 2), (test::Cell{' ', 0}));
        EXPECT_NE(s.at(bottom + 1, right - 1).attr, 0);
    }
}

TEST(HelpScreens, ExplodeInTheirFrames) {
    HelpFixture one;
    one.keys.add(pc::Keystroke{pc::scan::enter, 13});
    show_help_level_1(one.sys);
    EXPECT_EQ(one.frames, 9);
    HelpFixture two;
    two.keys.add(pc::Keystroke{pc::scan::enter, 13});
    show_help_level_2(two.sys);
    EXPECT_EQ(two.frames, 9);  // 17 rows: 8 row steps; 66 columns by 4: 9 steps
}

// Any key closes the window, is used up, and leaves screen, stack and console as they were.
TEST(HelpScreens, AnyKeyClosesAndRestores) {
    const pc::Keystroke keys[] = {
        {pc::scan::esc, 27}, {pc::scan::space, ' '}, {pc::scan::enter, 13},
        {pc::scan::f1, 0},   {pc::scan::down, 0},    {0x1E, 'a'},
    };
    for (const Level& level : levels) {
        for (pc::Keystroke key : keys) {
            SCOPED_TRACE(std::string(level.name) + " key " + std::to_string(key.word()));
            HelpFixture f;
            test::ScreenDump before = f.h.screen();
            const window::WindowToolkit windows_before = f.sys.windows;
            f.keys.add(key);
            f.keys.add(pc::Keystroke{0x30, 'b'});  // must stay for the screen below
            level.show(f.sys);
            EXPECT_EQ(f.h.screen().differences(before), (std::vector<std::pair<int, int>>{}));
            EXPECT_EQ(f.sys.windows.window_depth, windows_before.window_depth);
            EXPECT_EQ(f.sys.windows.window_stack[2].save_start,
                      windows_before.window_stack[2].save_start);
            EXPECT_EQ(f.console.row(), 24);
            EXPECT_EQ(f.console.column(), 33);
            EXPECT_EQ(f.console.foreground(), 10);
            EXPECT_EQ(f.console.background(), 2);
            EXPECT_EQ(f.keys.pending() + (f.h.pc.keyboard().test() ? 1u : 0u), 1u);
        }
    }
}

}  // namespace
}  // namespace voltab::help
