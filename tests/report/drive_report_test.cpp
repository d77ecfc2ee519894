#include "report/drive_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dos/drive_calls.h"
#include "report/report_texts.h"
#include "tests/report/report_fixture.h"

namespace voltab::report {
namespace {

using core::Place;
using namespace test_support;

const std::string notes_c_d_f = test::notes_file(
    {"0Floppy A", "0Floppy B", "3Local hard disk", "4Data disk", "5Gone", "6Net drive"});

TEST(DriveList, RowsCurrentLineKeyLineAndPointer) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    w.enter_from_menu();
    auto r = w.run_report();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::drive_key_loop);
    auto s = w.screen();

    EXPECT_EQ(s.text(4, 1, 18), "C:\\UTIL  [CURRENT]");
    EXPECT_EQ(s.text(4, 19, 37), std::string(19, ' '));
    EXPECT_EQ(s.text(4, 38, 52), "Local hard disk");
    for (int col = 1; col <= 52; ++col) {
        EXPECT_EQ(s.attr(4, col), attr_white) << col;
    }
    // One line per available drive, in the note's colour; E: is left out.
    struct Line {
        int row;
        std::string lead;
        std::string note;
        uint8_t attr;
    };
    for (const Line& line :
         {Line{5, " C:\\UTIL", "Local hard disk", 0x0B}, Line{6, " D:\\", "Data disk", 0x0C},
          Line{7, " F:\\", "Net drive", 0x0E}}) {
        EXPECT_EQ(s.text(line.row, 2, int(line.lead.size())), line.lead.substr(1)) << line.row;
        EXPECT_EQ(s.text(line.row, 38, 37 + int(line.note.size())), line.note) << line.row;
        EXPECT_EQ(s.attr(line.row, 38), line.attr) << line.row;
        EXPECT_EQ(s.attr(line.row, 2), line.attr) << line.row;
    }
    EXPECT_EQ(s.text(8, 1, 80), std::string(80, ' '));
    EXPECT_EQ(s.ch(5, 1), '>');
    EXPECT_EQ(s.attr(5, 1), attr_pointer);
    EXPECT_EQ(s.text(25, 1, 77), std::string(text::list_key_line));
    EXPECT_EQ(s.attr(25, 1), attr_key_line);
    // The header window stays on rows 1 to 3.
    EXPECT_EQ(s.ch(1, 1), 218);

    const ReportState& rs = w.report();
    EXPECT_EQ(rs.drive_count, 3);
    EXPECT_EQ(rs.last_list_row, 7);
    EXPECT_EQ(rs.pointer_row, 5);
    EXPECT_EQ(rs.drive_paths[3], "C:\\UTIL");
    EXPECT_EQ(rs.drive_paths[4], "D:\\");
    EXPECT_EQ(rs.drive_paths[5], "");
    EXPECT_EQ(rs.drive_paths[6], "F:\\");
    EXPECT_EQ(rs.drive_notes[26], "1Drive Z");
}

// One key at a time in the key loop: where the pointer ends and whether the tone sounds.
TEST(DriveList, PointerKeysAndTones) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);

    struct Step {
        bool extended;
        uint8_t code;
        int row;
        bool tone;
    };
    const Step steps[] = {
        {true, pc::scan::up, 5, true},
        {true, pc::scan::pgup, 5, true},
        {true, pc::scan::down, 6, false},
        {true, pc::scan::down, 7, false},
        {true, pc::scan::down, 7, true},
        {true, pc::scan::pgdn, 7, true},
        {true, pc::scan::up, 6, false},
        {true, pc::scan::pgdn, 7, false},
        {true, pc::scan::pgup, 5, false},
        {true, pc::scan::left, 5, true},
        {true, pc::scan::home, 5, true},
        {true, pc::scan::f11, 5, true},
        {false, 'a', 5, true},
        {false, 'b', 5, true},
        {false, 'E', 5, true},
        {false, '7', 5, true},
        {false, 27, 5, true},
        {false, 'm', 5, true},
    };
    for (const Step& step : steps) {
        size_t tones_before = timed_tones(w.fx.h).size();
        step.extended ? w.extended(step.code) : w.key(step.code);
        auto r = w.fx.run(Place::drive_key_loop);
        ASSERT_FALSE(r.ended);
        auto tones = timed_tones(w.fx.h);
        SCOPED_TRACE(testing::Message() << "key " << int(step.code));
        EXPECT_EQ(w.report().pointer_row, step.row);
        auto s = w.screen();
        for (int row = 5; row <= 7; ++row) {
            EXPECT_EQ(s.ch(row, 1), row == step.row ? '>' : ' ') << row;
        }
        if (step.tone) {
            ASSERT_EQ(tones.size(), tones_before + 1);
            EXPECT_EQ(tones.back(), (Tone{1000, 3}));
        } else {
            EXPECT_EQ(tones.size(), tones_before);
        }
    }
}

TEST(DriveList, EnterOnRowSevenSelectsFAndRereadsTheNotes) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::down);
    w.extended(pc::scan::down);
    ASSERT_EQ(w.in_list().last, Place::drive_key_loop);
    // The file changes while the list is shown: the next report shows the new notes.
    w.write_notes(test::notes_file({"0A", "0B", "3Local", "4Data", "5Gone", "2Server room"}));
    size_t tones_before = timed_tones(w.fx.h).size();
    w.key('\r');
    auto r = w.fx.run(Place::drive_key_loop);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::drive_key_loop);

    auto tones = timed_tones(w.fx.h);
    ASSERT_GT(tones.size(), tones_before);
    EXPECT_EQ(tones[tones_before], (Tone{4000, 1}));
    EXPECT_EQ(w.fx.kernel.current_drive(), 5);  // F:

    auto s = w.screen();
    EXPECT_EQ(s.text(4, 1, 14), "F:\\  [CURRENT]");
    // The old, longer line is gone: nothing of "Local hard disk" stays behind.
    EXPECT_EQ(s.text(4, 15, 37), std::string(23, ' '));
    EXPECT_EQ(s.text(4, 38, 80), "Server room" + std::string(32, ' '));
    EXPECT_EQ(s.text(5, 38, 43), "Local ");
    EXPECT_EQ(s.text(7, 38, 48), "Server room");
    EXPECT_EQ(s.attr(7, 38), 0x0A);
    EXPECT_EQ(w.report().pointer_row, 5);
    EXPECT_EQ(s.ch(5, 1), '>');
    EXPECT_EQ(s.ch(7, 1), ' ');
}

TEST(DriveList, LetterSelectsItsDrive) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.key('d');
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(w.fx.kernel.current_drive(), 3);  // D:
    EXPECT_EQ(w.screen().text(4, 1, 14), "D:\\  [CURRENT]");
}

TEST(DriveList, SpaceGoesBackToTheMainScreen) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.key(' ');
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::menu_reset);
    EXPECT_EQ(w.screen().ch(1, 1), 218);
}

TEST(DriveList, F10EndsLoggedOnToTheSelectedDrive) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.key('f');
    ASSERT_EQ(w.in_list().last, Place::drive_key_loop);
    w.extended(pc::scan::f10);
    auto r = w.in_list();
    ASSERT_TRUE(r.ended);
    // The logged ending shows the selected drive's space under its banner.
    EXPECT_EQ(w.screen().text(1, 22, 47), "       Network VOLTAB v3.0");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(w.fx.kernel.current_drive(), 5);
    EXPECT_FALSE(w.fx.sys.service.installed);
}

TEST(DriveList, HelpComesBackToTheSameList) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::down);
    ASSERT_EQ(w.in_list().last, Place::drive_key_loop);
    auto before = w.screen();
    w.extended(pc::scan::f1);
    w.key('x');  // closes the help window
    auto r = w.fx.run(Place::drive_key_loop);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::drive_key_loop);
    EXPECT_TRUE(w.screen() == before);
    EXPECT_EQ(w.report().pointer_row, 6);
    // The loop goes on from there.
    w.extended(pc::scan::down);
    w.fx.run(Place::drive_key_loop);
    EXPECT_EQ(w.report().pointer_row, 7);
}

TEST(DriveScan, SpaceHoldsTheScanWithTheBlinkingPauseMark) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    w.enter_from_menu();
    w.key(' ');  // the scan's first look at the keyboard finds it: the scan waits
    auto r = w.run_report();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::drive_report);
    auto s = w.screen();
    EXPECT_EQ(s.text(25, 1, 13), std::string(text::pause_mark));
    EXPECT_EQ(s.attr(25, 3), 0x9F);  // 31 on 1
    EXPECT_EQ(s.text(25, 14, 77), std::string(text::scan_key_line.substr(13)));
    EXPECT_EQ(s.attr(25, 14), attr_key_line);
}

TEST(DriveScan, AfterThePauseTheScanGoesOnWhereItWas) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    w.enter_from_menu();
    w.key(' ');
    w.key('x');  // ends the pause, dropped
    w.key('q');  // any other key during the scan is dropped too
    auto r = w.run_report();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::drive_key_loop);
    auto s = w.screen();
    EXPECT_EQ(s.text(5, 2, 8), "C:\\UTIL");
    EXPECT_EQ(s.text(6, 2, 4), "D:\\");
    EXPECT_EQ(s.text(7, 2, 4), "F:\\");
    EXPECT_EQ(s.text(25, 1, 77), std::string(text::list_key_line));
    for (const Tone& t : timed_tones(w.fx.h)) {
        EXPECT_NE(t, (Tone{1000, 3}));
    }
}

TEST(DriveError, RemovedDirectoryEndsTheProgramWithError259) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    w.d.make_dir("SUB");
    // D:'s own current directory becomes \SUB; the default drive stays C:.
    int16_t function = 2, drive = 0, error = 0;
    std::string path = std::string("D:\\SUB") + '\0';
    dos::drive_directory_call(w.fx.h.pc, function, drive, path, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    EXPECT_EQ(w.report().drive_paths[4], "D:\\SUB");
    std::filesystem::remove(w.d.path() / "SUB");

    size_t tones_before = timed_tones(w.fx.h).size();
    w.key('d');
    auto r = w.fx.run(Place::drive_key_loop);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_status, 1);
    auto s = w.screen();
    // At the cursor, which the pointer left on row 6.
    EXPECT_EQ(s.text(6, 1, 35), "Error 259  returned by the routine!");
    EXPECT_EQ(s.attr(6, 1), attr_light_red);
    auto tones = timed_tones(w.fx.h);
    ASSERT_EQ(tones.size(), tones_before + 2);
    EXPECT_EQ(tones[tones_before], (Tone{800, 4.5}));
    EXPECT_EQ(tones[tones_before + 1], (Tone{5000, 1}));
    EXPECT_FALSE(w.fx.sys.service.installed);
}

TEST(DriveError, DriveGoneSinceTheScanKeepsTheListAndResetsThePointer) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    // D: disappears; a new report (after selecting C:) no longer lists it.
    std::filesystem::remove_all(w.d.path());
    w.key('\r');
    ASSERT_EQ(w.fx.run(Place::drive_key_loop).last, Place::drive_key_loop);
    auto s = w.screen();
    EXPECT_EQ(w.report().drive_count, 2);
    EXPECT_EQ(s.text(6, 2, 4), "F:\\");
    EXPECT_EQ(s.text(7, 1, 80), std::string(80, ' '));  // the old F: line is gone
    EXPECT_EQ(w.report().drive_paths[4], "D:\\");       // still stored

    w.extended(pc::scan::down);
    w.key('d');  // tried and failed: not ready
    auto r = w.fx.run(Place::drive_key_loop);
    ASSERT_FALSE(r.ended);
    s = w.screen();
    EXPECT_EQ(w.report().pointer_row, 5);
    EXPECT_EQ(s.ch(5, 1), '>');
    EXPECT_EQ(s.ch(6, 1), ' ');
    EXPECT_EQ(s.text(25, 1, 77), std::string(text::list_key_line));
    EXPECT_EQ(s.text(4, 1, 18), "C:\\UTIL  [CURRENT]");
}

TEST(NotesFile, MissingOrUnreadableFileEndsTheProgram) {
    struct Case {
        const char* data_file_path;
        std::string message;
        uint16_t error;  // kept for the host's words after the ending
    };
    const Case cases[] = {
        {"C:\\UTIL\\VOLTAB.DAT", "VOLTAB.DAT file not found.", 2},
        {"C:\\NOPE\\VOLTAB.DAT", "VOLTAB.DAT cannot be opened: path not found (DOS error 3).", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_file_path);
        ReportWorld w;
        w.fx.sys.data.data_file_path = c.data_file_path;
        w.enter_from_menu();
        auto r = w.run_report();
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_status, 1);
        auto s = w.screen();
        // Item 1 was highlighted on row 4: the cursor stood on row 5; two empty lines.
        EXPECT_EQ(s.text(7, 1, int(c.message.size())), c.message);
        EXPECT_EQ(s.attr(7, 1), attr_white);
        EXPECT_EQ(w.fx.console.row(), 10);
        auto tones = timed_tones(w.fx.h);
        ASSERT_GE(tones.size(), 2u);
        EXPECT_EQ(tones[tones.size() - 2], (Tone{1000, 3}));
        EXPECT_EQ(tones.back(), (Tone{5000, 1}));
        EXPECT_FALSE(w.fx.sys.service.installed);
        EXPECT_EQ(w.fx.sys.report.notes_error, c.error);
    }
}

TEST(NotesFile, AReadThatFailsAfterTheOpenEndsTheProgram) {
    ReportWorld w;
    w.write_notes(test::notes_file());
    w.fx.host_fs->read_error = EIO;
    w.enter_from_menu();
    auto r = w.run_report();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_status, 1);
    auto s = w.screen();
    // The read's fault went through int 24h, whose default answer fails the call.
    const std::string message = "VOLTAB.DAT cannot be read: the drive failed (DOS error 83).";
    EXPECT_EQ(s.text(7, 1, int(message.size())), message);
    EXPECT_EQ(s.attr(7, 1), attr_white);
    EXPECT_FALSE(w.fx.sys.service.installed);
}

// A code other than 2, 12 and 271 ends the program wherever a drive call meets it: here a
// drive whose root answers "read-only" to what DOS asks, a critical error of code 0 that the
// service's handler cannot tell from none (DOS then fails the call with error 83).
TEST(DriveError, AFatalCodeEndsTheProgramInTheScanAndInTheAnalysis) {
    struct Case {
        const char* name;
        bool in_scan;
        std::string line;
    };
    const Case cases[] = {
        {"the scan's 47h", true, "Error 339  returned by the routine!"},
        {"the analysis's 36h", false, "Error 511  returned by the routine!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportWorld w;
        w.write_notes(notes_c_d_f);
        if (c.in_scan) {
            w.fx.host_fs->fail_stat(w.d.path().string(), EROFS);
        } else {
            w.fx.host_fs->fail_statvfs(w.d.path().string(), EROFS);
        }
        w.key('s');  // the Space item: the scan, then the analysis
        auto r = w.run_report();
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_status, 1);
        auto s = w.screen();
        int row = w.fx.console.row() - 1;
        EXPECT_EQ(s.text(row, 1, int(c.line.size())), c.line) << s.text(row);
        EXPECT_EQ(s.attr(row, 1), attr_light_red);
        EXPECT_FALSE(w.fx.sys.service.installed);
    }
}

// Four notes: C: and D: have theirs, F: an empty one, shown in dark grey.
TEST(NotesFile, ShortFileLeavesTheLaterNotesEmpty) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"written on DOS: CR LF, Ctrl-Z at the end", "0A\r\n0B\r\n3Local\r\n4Data\x1A"},
        {"edited on Linux: LF, no Ctrl-Z", "0A\n0B\n3Local\n4Data\n"},
        {"edited on Linux, no line end at the last line", "0A\n0B\n3Local\n4Data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportWorld w;
        w.write_notes(c.file);
        ASSERT_EQ(w.open_list(), Place::drive_key_loop);
        auto s = w.screen();
        EXPECT_EQ(s.text(5, 38, 43), "Local ");
        EXPECT_EQ(s.attr(5, 38), 0x0B);
        EXPECT_EQ(s.text(6, 38, 42), "Data ");
        EXPECT_EQ(s.attr(6, 38), 0x0C);
        EXPECT_EQ(s.text(7, 38, 40), "   ");  // F: has an empty note
        EXPECT_EQ(s.attr(7, 2), 0x08);
        EXPECT_EQ(w.report().drive_notes[6], "");
        EXPECT_EQ(w.report().drive_notes[26], "");
    }
}

}  // namespace
}  // namespace voltab::report

namespace voltab::report {
namespace {

TEST(DriveList, LineOfTwoRowsKeepsThePointerOnItsEntries) {
    ReportWorld w;
    const std::string long_note = "4" + std::string(60, 'n');  // reaches past column 80
    w.write_notes(test::notes_file({"0A", "0B", "3Local", long_note, "5Gone", "6Net"}));
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    auto s = w.screen();
    EXPECT_EQ(s.text(8, 2, 4), "F:\\");
    EXPECT_EQ(w.report().last_list_row, 7);
    const int rows[] = {6, 8, 8, 6};
    const uint8_t keys[] = {pc::scan::down, pc::scan::down, pc::scan::down, pc::scan::up};
    for (int i = 0; i < 4; ++i) {
        w.extended(keys[i]);
        ASSERT_FALSE(w.in_list().ended);
        EXPECT_EQ(w.report().pointer_row, rows[i]) << i;
        EXPECT_EQ(w.screen().ch(rows[i], 1), '>') << i;
    }
    w.key('\r');
    ASSERT_FALSE(w.in_list().ended);
    EXPECT_EQ(w.fx.kernel.current_drive(), 3);  // D:
}

}  // namespace
}  // namespace voltab::report
