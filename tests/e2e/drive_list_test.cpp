// The built program in tmux on drives that are scratch directories: the drive list, a drive
// selection, the logged ending with its cwd file, and a missing notes file.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

constexpr int note_col = 38;

std::string note_text(std::string_view note) {
    return std::string(note.substr(1));
}

bool pointer_on(const PaneScreen& s, int row) {
    for (int r = first_list_row; r <= first_list_row + 2; ++r) {
        if ((s.at(r, 1).ch == ">") != (r == row)) {
            return false;
        }
    }
    return true;
}

bool list_shown(const PaneScreen& s) {
    return s.shows(key_line_row, 1, list_key_line);
}

class DriveListTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(in_main_menu(tmux)); }

    testing::AssertionResult open_list() {
        tmux.keys({"Enter"});
        return tmux.wait_for("the drive list with the pointer on row 5", [](const PaneScreen& s) {
            return list_shown(s) && pointer_on(s, first_list_row);
        });
    }

    DriveTree drives;
    TmuxSession tmux{drives.pane()};
};

TEST_F(DriveListTest, ListsTheDrivesWithTheirDirectoriesAndNotes) {
    ASSERT_TRUE(open_list());
    const PaneScreen& s = tmux.last_screen();
    EXPECT_TRUE(banner_shown(s)) << "the header stays above the list\n" << s.dump();

    EXPECT_TRUE(s.shows(current_row, 1, "C:\\UTIL  [CURRENT]"));
    EXPECT_TRUE(s.shows(current_row, note_col, note_text(note_c)));
    EXPECT_TRUE(s.colours(current_row, 1, note_col + int(note_c.size()) - 2, Colour::bright_white,
                          Colour::black));

    struct Line {
        int row;
        std::string root;
        std::string_view note;
        Colour colour;
    };
    for (const Line& l : {Line{5, "C:\\UTIL", note_c, Colour::light_cyan},
                          Line{6, "D:\\", note_d, Colour::light_green},
                          Line{7, "F:\\", note_f, Colour::light_blue}}) {
        SCOPED_TRACE("row " + std::to_string(l.row));
        EXPECT_TRUE(s.shows(l.row, 2, l.root + " "));
        EXPECT_TRUE(s.shows(l.row, note_col, note_text(l.note)));
        EXPECT_EQ(s.text(l.row, 2, note_col - 1).find_first_not_of(' ', l.root.size()),
                  std::string::npos)
            << "only blanks between the directory and the note";
        EXPECT_TRUE(
            s.colours(l.row, 2, note_col + int(l.note.size()) - 2, l.colour, Colour::black));
    }
    // The pointer: a blinking bright white ">" in column 1.
    EXPECT_TRUE(s.colours(first_list_row, 1, 1, Colour::bright_white, Colour::black, true));
    EXPECT_EQ(s.line(8), "") << "E: is absent, so F: is the last line";
    EXPECT_TRUE(s.colours(key_line_row, 1, 77, Colour::bright_white, Colour::blue));
}

TEST_F(DriveListTest, EnterSelectsTheDriveUnderThePointerAndF10EndsLoggedOnToIt) {
    ASSERT_TRUE(open_list());
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.wait_for("the pointer on row 6",
                              [](const PaneScreen& s) { return pointer_on(s, 6); }));
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.wait_for("the pointer on row 7",
                              [](const PaneScreen& s) { return pointer_on(s, 7); }));
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("F: on the current drive line", [](const PaneScreen& s) {
        return s.shows(current_row, 1, "F:\\  [CURRENT]") &&
               s.shows(current_row, note_col, note_text(note_f)) && pointer_on(s, first_list_row) &&
               list_shown(s);
    }));
    EXPECT_TRUE(tmux.last_screen().shows(first_list_row, 2, "C:\\UTIL "))
        << "the list itself stays in drive order";

    tmux.keys({"F10"});
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_TRUE(ending->tty_sane);
    const PaneScreen& s = tmux.last_screen();
    EXPECT_TRUE(s.shows(1, 22, "       Network VOLTAB v3.0")) << s.dump();
    EXPECT_TRUE(s.shows(2, 22, app::text::maker_notice)) << s.dump();
    EXPECT_EQ(s.line(3), "");
    EXPECT_TRUE(s.shows(4, 22, "   Free space:  ")) << s.dump();
    EXPECT_TRUE(s.shows(5, 22, "   Total space: ")) << s.dump();
    static const std::regex figure(R"( *%?[0-9][0-9,]*)");
    EXPECT_TRUE(std::regex_match(s.line(4).substr(37), figure)) << s.line(4);
    EXPECT_TRUE(std::regex_match(s.line(5).substr(37), figure)) << s.line(5);
    EXPECT_TRUE(s.colours_on_black(1, 22, 47, Colour::bright_white));
    EXPECT_TRUE(s.colours_on_black(4, 22, 48, Colour::green));
    EXPECT_EQ(ending->row, 9) << "the shell's prompt comes on row 9\n" << s.dump();

    auto cwd = read_text_file(drives.cwd_file);
    ASSERT_TRUE(cwd) << "no cwd file written";
    EXPECT_EQ(std::filesystem::path(*cwd), drives.f);
}

TEST_F(DriveListTest, SpaceGoesBackToTheMainMenu) {
    ASSERT_TRUE(open_list());
    tmux.keys({"Space"});
    EXPECT_TRUE(tmux.wait_for("the main menu again", [](const PaneScreen& s) {
        return menu_with_highlight(s, 1) && s.line(current_row + 10) == "";
    }));
}

TEST(MissingNotesTest, MessageStaysAboveThePrompt) {
    DriveTree drives(false);
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Enter"});
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    const PaneScreen& s = tmux.last_screen();
    // From the cursor below item 1: two empty lines, the message, two empty lines.
    EXPECT_EQ(s.line(7), "VOLTAB.DAT file not found.") << s.dump();
    EXPECT_TRUE(s.colours_on_black(7, 1, 26, Colour::bright_white));
    EXPECT_GT(ending->row, 7);
    EXPECT_NE(ending->status, 0) << "a fatal error is not a success";
    EXPECT_TRUE(ending->tty_sane);
}

}  // namespace
}  // namespace voltab::e2e
