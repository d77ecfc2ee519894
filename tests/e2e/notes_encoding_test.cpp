// A notes file as a Linux editor writes it, in UTF-8: the screen shows it in the PC's
// character set (each character its CP437 glyph, or '?'), --list as it was written.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

const std::string utf8_note = "3Caf\xc3\xa9 \xe2\x82\xac 5";  // "Café € 5"

std::string notes_with_c(const std::string& note) {
    std::string notes = notes_file();
    notes.replace(notes.find(note_c), note_c.size(), note);
    return notes;
}

TEST(NotesEncoding, AUtf8NoteShowsItsCp437GlyphsAndListsAsWritten) {
    DriveTree drives;
    drives.scratch.write("c/UTIL/VOLTAB.DAT", notes_with_c(utf8_note));
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"d"});
    // CP437's e acute (82h), shown by the terminal as itself; the euro sign has no glyph.
    EXPECT_TRUE(tmux.wait_for("C: with its note in CP437", [](const PaneScreen& s) {
        const int row = s.row_containing(">C:\\");
        return row > 0 && s.text(row).find("Caf\xc3\xa9 ? 5") != std::string::npos;
    }));

    ProcessResult list = run_process(
        {program_path(), "--list"},
        {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "VOLTAB_DRIVES=" + drives.drives_setting()});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("  Caf\xc3\xa9 \xe2\x82\xac 5\n"), std::string::npos) << list.out;
}

// A notes file written for DOS, in CP437, is read as it always was.
TEST(NotesEncoding, ACp437NoteIsReadAsItWas) {
    DriveTree drives;
    drives.scratch.write("c/UTIL/VOLTAB.DAT", notes_with_c("3Caf\x82 \xc4\xc4 5"));
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"d"});
    EXPECT_TRUE(tmux.wait_for("C: with its CP437 note", [](const PaneScreen& s) {
        const int row = s.row_containing(">C:\\");
        return row > 0 &&
               s.text(row).find("Caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x80 5") != std::string::npos;
    }));
}

}  // namespace
}  // namespace voltab::e2e
