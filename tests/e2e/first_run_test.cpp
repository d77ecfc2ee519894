// The built program as a new user meets it: the notes file's place told on standard error
// when it cannot be read, and the first run with U: as one's own VOLTAB directory. A terminal
// that cannot show the screen is terminal_test.cpp's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/own_home.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

// The program run in its build tree names the checkout's template; nothing is installed.
const std::string templ = VOLTAB_SOURCE_DIR "/examples/c/UTIL/VOLTAB.DAT";

// From the main menu of the program in `tmux`, opens the drive list and waits for the ending
// it leads to.
std::optional<Ending> drive_list_ending(TmuxSession& tmux) {
    if (testing::AssertionResult menu = in_main_menu(tmux); !menu) {
        ADD_FAILURE() << menu.message();
        return std::nullopt;
    }
    tmux.keys({"d"});
    return tmux.wait_for_ending();
}

TEST(NotesFilePlace, AMissingFileIsNamedWithItsTemplateBelowTheScreen) {
    DriveTree drives(false);
    TmuxSession tmux(drives.pane());
    auto ending = drive_list_ending(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1);
    const PaneScreen& s = tmux.last_screen();
    EXPECT_EQ(s.line(7), "VOLTAB.DAT file not found.") << s.dump();
    const std::string text = flat(s);
    EXPECT_NE(text.find("voltab: no notes file at " + drives.util.string() +
                        "/VOLTAB.DAT (C:\\UTIL\\VOLTAB.DAT): start one from the template "),
              std::string::npos)
        << s.dump();
    EXPECT_NE(text.find(templ + " (man voltab)"), std::string::npos) << s.dump();
}

TEST(NotesFilePlace, AnotherFailureNamesTheDosAndHostPathAndWhatToDo) {
    DriveTree drives;
    PaneOptions o = drives.pane();
    o.cwd = drives.d;
    o.env["VOLTAB_DRIVES"] = "C=" + drives.d.string() + ";D=" + drives.c.string();  // no UTIL
    TmuxSession tmux(o);
    auto ending = drive_list_ending(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1);
    const PaneScreen& s = tmux.last_screen();
    EXPECT_EQ(s.line(7), "VOLTAB.DAT cannot be opened: path not found (DOS error 3).") << s.dump();
    const std::string text = flat(s);
    EXPECT_NE(text.find("voltab: the notes file C:\\UTIL\\VOLTAB.DAT cannot be opened at " +
                        drives.d.string() + "/UTIL/VOLTAB.DAT: path not found (DOS error 3)"),
              std::string::npos)
        << s.dump();
    EXPECT_NE(text.find("voltab: make its directory and copy the template "), std::string::npos)
        << s.dump();
}

// The first run makes ~/.config/voltab with a notes file for this machine and the drive
// letters, says so below the screen, and the drive list shows the notes at once; the next run
// leaves both files as they are; the user's own note shows once written.
TEST(FirstRun, MakesTheNotesOfThisMachineAndTheNextRunLeavesThem) {
    OwnHome home;
    const std::string own = home.own().string();
    const DriveListRun first = drive_list_run(home);
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(first.c_note.starts_with("/ (")) << first.list;
    if (!first.u_note.empty()) {  // where the list has room for it
        EXPECT_EQ(first.u_note, "Your own VOLTAB directory (these notes)") << first.list;
    }
    EXPECT_NE(first.after.find("voltab: first run: made the notes file " + own +
                               "/VOLTAB.DAT (U:\\VOLTAB.DAT), a note for each drive, and the "
                               "drive letters file " +
                               own + "/drive-letters; edit them to choose"),
              std::string::npos)
        << first.after;
    auto u_listed = [&] {
        ProcessResult list = home.list();
        EXPECT_EQ(list.status, 0) << list.err;
        return listed(list.out)['U'];
    };
    EXPECT_EQ(u_listed().note, "Your own VOLTAB directory (these notes)");

    const std::string notes = home.notes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 26);
    EXPECT_TRUE(
        notes.starts_with("0Floppy drive A: (not on this machine)\n"
                          "0Floppy drive B: (not on this machine)\n3/ ("))
        << notes;
    EXPECT_NE(notes.find("\n7Your own VOLTAB directory (these notes)\n"), std::string::npos);
    const std::string letters = home.letters();
    EXPECT_NE(letters.find("\nC=/\n"), std::string::npos) << letters;
    const auto notes_time = std::filesystem::last_write_time(home.own() / "VOLTAB.DAT");

    // The next run leaves the notes as they are, and the letters: a mount that came meanwhile
    // (the tests beside this one mount shares) is added after them.
    const DriveListRun second = drive_list_run(home);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.c_note, first.c_note);
    EXPECT_EQ(second.after.find("first run"), std::string::npos) << second.after;
    EXPECT_EQ(home.notes(), notes);
    EXPECT_EQ(std::filesystem::last_write_time(home.own() / "VOLTAB.DAT"), notes_time);
    EXPECT_TRUE(home.letters().starts_with(letters)) << home.letters();

    std::string edited = notes;
    const std::string generated = "7Your own VOLTAB directory (these notes)";
    edited.replace(edited.find(generated), generated.size(), "7Notes of my own");
    home.scratch.write("home/.config/voltab/VOLTAB.DAT", edited);
    const DriveListRun edited_run = drive_list_run(home);
    if (!edited_run.u_note.empty()) {
        EXPECT_EQ(edited_run.u_note, "Notes of my own") << edited_run.list;
    }
    EXPECT_EQ(u_listed().note, "Notes of my own");
}

// Where the directory cannot be made (~/.config is a file), nothing is made: the drive list
// says it cannot open the notes, and below the screen why, as before.
TEST(FirstRun, ADirectoryThatCannotBeMadeKeepsTheMessage) {
    OwnHome home;
    home.scratch.write("home/.config", "a file where a directory should be");
    const std::string own = home.own().string();
    TmuxSession tmux(home.pane);
    auto ending = drive_list_ending(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1);
    const std::string text = flat(tmux.last_screen());
    EXPECT_NE(text.find("voltab: the notes file U:\\VOLTAB.DAT cannot be opened at " + own +
                        "/VOLTAB.DAT: drive U: is not ready (its directory is missing"),
              std::string::npos)
        << tmux.last_screen().dump();
    EXPECT_NE(text.find("voltab: the drive letters cannot be kept in " + own +
                        "/drive-letters: Not a directory"),
              std::string::npos)
        << tmux.last_screen().dump();
}

// A program whose notes are elsewhere (the build tree's C:\UTIL) keeps today's behaviour: it
// makes nothing in the user's directory, so it never takes the first run from the package's.
TEST(FirstRun, AProgramWithItsNotesElsewhereMakesNothing) {
    ScratchDir scratch;
    const std::filesystem::path home = scratch.make_dir("home");
    PaneOptions o;
    o.cwd = home;
    o.env["HOME"] = home.string();
    TmuxSession tmux(o);
    ASSERT_TRUE(in_main_menu(tmux));
    auto ending = quit_from_menu(tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_FALSE(std::filesystem::exists(home / ".config")) << tmux.last_screen().dump();
}

// E on a first run edits the notes file just made, not a path whose directory is missing.
TEST(FirstRun, EditsTheNewNotesFile) {
    OwnHome home;
    const std::filesystem::path seen = home.scratch.path() / "seen";
    const std::filesystem::path editor = home.scratch.write(
        "editor", "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$(wc -l < \"$1\")\" > " +
                      shell_quote(seen.string()) + "\n");
    std::filesystem::permissions(editor, std::filesystem::perms(0755));
    home.pane.env["VOLTAB_COMMANDS"] = "ED=" + editor.string();
    TmuxSession tmux(home.pane);
    ASSERT_TRUE(tmux.started());
    auto menu = [](const PaneScreen& s) { return menu_with_highlight(s, 1); };
    ASSERT_TRUE(tmux.wait_for("the main menu", menu));
    tmux.keys({"e"});
    ASSERT_TRUE(tmux.wait_for("the menu after the editor", [&](const PaneScreen& s) {
        return std::filesystem::exists(seen) && menu_with_highlight(s, 1);
    }));
    EXPECT_EQ(test::read_text(seen), (home.own() / "VOLTAB.DAT").string() + " 26\n");
}

}  // namespace
}  // namespace voltab::e2e
