// The built program as a new user meets it: the notes file's place told on standard error
// when it cannot be read, the first run with U: as one's own VOLTAB directory, and a
// terminal that cannot show the screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

// The program run in its build tree names the checkout's template; nothing is installed.
const std::string templ = VOLTAB_SOURCE_DIR "/examples/c/UTIL/VOLTAB.DAT";

// The pane's rows as one text, runs of blanks as one: lines wrapped at 80 columns read on.
std::string flat(const PaneScreen& s) {
    std::string out;
    for (int r = 1; r <= s.rows(); ++r) {
        for (char c : s.text(r)) {
            if (c != ' ' || out.empty() || out.back() != ' ') {
                out += c;
            }
        }
    }
    return out;
}

// From the main menu of the program in `tmux`, opens the drive list and waits for the ending
// it leads to.
std::optional<Ending> drive_list_ending(TmuxSession& tmux) {
    if (!tmux.started() || !tmux.wait_for("the main menu", [](const PaneScreen& s) {
            return menu_with_highlight(s, 1);
        })) {
        ADD_FAILURE() << "no main menu";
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

// A binary whose path field is 'PATH U:', as the package builds it, with VOLTAB_DRIVES unset:
// U: is ~/.config/voltab. Without it the program says so; with the template there, its
// notes are the drive list's.
TEST(FirstRun, TheNotesAreInTheUsersOwnDirectory) {
    ScratchDir scratch;
    const std::filesystem::path bin = scratch.make_dir("bin");
    std::filesystem::copy_file(program_path(), bin / "voltab");
    ProcessResult set = run_process(
        {VOLTAB_BINARY_DIR "/voltab-set-data-path", (bin / "voltab").string(), "PATH U:"}, {});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::filesystem::path home = scratch.make_dir("home");
    PaneOptions o;
    o.cwd = home;
    o.program = (bin / "voltab").string();
    o.env["HOME"] = home.string();
    const std::string own = (home / ".config/voltab").string();
    {
        TmuxSession tmux(o);
        auto ending = drive_list_ending(tmux);
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->status, 1);
        const std::string text = flat(tmux.last_screen());
        EXPECT_NE(text.find("voltab: the notes file U:\\VOLTAB.DAT cannot be opened at " + own +
                            "/VOLTAB.DAT: drive U: is not ready (its directory is missing"),
                  std::string::npos)
            << tmux.last_screen().dump();
    }
    std::string notes = notes_file();
    const size_t u_line = notes.find("0Drive U unused");
    ASSERT_NE(u_line, std::string::npos);
    notes.replace(u_line, 15, "7Notes of my own");
    scratch.write("home/.config/voltab/VOLTAB.DAT", notes);
    TmuxSession tmux(o);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("the main menu",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
    tmux.keys({"d"});
    EXPECT_TRUE(tmux.wait_for("U: with its note", [](const PaneScreen& s) {
        const int row = s.row_containing("U:\\");
        return row > 0 && s.text(row).find("Notes of my own") != std::string::npos;
    }));
}

TEST(TerminalType, OneThatCannotAddressTheCursorIsRefusedInOneLine) {
    DriveTree drives;
    PaneOptions o = drives.pane();
    o.env["TERM"] = "dumb";
    TmuxSession tmux(o);
    ASSERT_TRUE(tmux.started());
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1);
    EXPECT_TRUE(ending->tty_sane);
    const PaneScreen& s = tmux.last_screen();
    // One line and the shell's: nothing else on the screen.
    EXPECT_EQ(ending->row, 2) << s.dump();
    EXPECT_EQ(s.line(1), "voltab: needs a full-screen terminal: \"dumb\" cannot address the cursor")
        << s.dump();
}

// `env -u TERM voltab`: one line that says TERM is not set, the terminal as it was.
TEST(TerminalType, AMissingOneIsToldAsNotSet) {
    DriveTree drives;
    const std::filesystem::path wrapper = drives.scratch.path() / "without-term";
    drives.scratch.write("without-term",
                         "#!/bin/sh\nunset TERM\nexec " + shell_quote(program_path()) + "\n");
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    PaneOptions o = drives.pane();
    o.program = wrapper.string();
    TmuxSession tmux(o);
    ASSERT_TRUE(tmux.started());
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1);
    EXPECT_TRUE(ending->tty_sane);
    const PaneScreen& s = tmux.last_screen();
    EXPECT_EQ(ending->row, 2) << s.dump();
    EXPECT_EQ(s.line(1), "voltab: needs a terminal type: TERM is not set") << s.dump();
}

}  // namespace
}  // namespace voltab::e2e
