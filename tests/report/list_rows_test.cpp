// Where the drive list's lines stand: always from row 5, whatever the current drive line above
// them took, and what F2's table and row 24's note then write over them.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "dos/drive_calls.h"
#include "report/drive_report.h"
#include "report/report_texts.h"
#include "tests/report/report_fixture.h"

namespace voltab::report {
namespace {

using core::Place;
using namespace test_support;

// A directory of 35 characters: with its root the line no longer fits before column 38.
const std::string long_directory = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
// D:'s and E:'s notes are longer than C:'s, so that what a row held before shows past it.
const std::string long_notes = test::notes_file(
    {"0A", "0B", "3Local", "4Data disk of the accounts office", "5Gone since the flood", "6Net"});

// A whole row of 80 cells: blanks with `texts` placed from their columns.
std::string row_of(std::vector<std::pair<int, std::string>> texts) {
    std::string row(80, ' ');
    for (const auto& [column, text] : texts) {
        row.replace(size_t(column - 1), text.size(), text);
    }
    return row;
}

// DOS function 2 of the drive service: selects the path's drive, then changes to the path.
int16_t change_to(ReportWorld& w, const std::string& dos_path) {
    int16_t function = 2, error = 0;
    int16_t drive = int16_t(dos_path[0] - 'A' + 1);
    std::string path = dos_path + '\0';
    dos::drive_directory_call(w.fx.h.pc, function, drive, path, error);
    return error;
}

void make_long_directory(const test::TempDir& drive) {
    drive.make_dir("ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH");
}

TEST(ListRows, ALongCurrentLineLeavesTheListOnRowFive) {
    ReportWorld w;
    w.write_notes(long_notes);
    make_long_directory(w.d);
    ASSERT_EQ(change_to(w, "D:\\" + long_directory), 0);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    auto s = w.screen();

    // The current line runs past column 37, so its note went to row 5, where the list begins:
    // C:'s line is written over it, and what of the note is longer than C:'s stays.
    EXPECT_EQ(s.text(4), row_of({{1, "D:\\" + long_directory + "  [CURRENT]"}}));
    EXPECT_EQ(s.text(5), row_of({{1, ">C:\\UTIL"}, {38, "Localdisk of the accounts office"}}));
    EXPECT_EQ(s.attr(5, 1), attr_pointer);
    EXPECT_EQ(s.attr(5, 2), 0x0B);
    // D:'s own line takes two rows and moves F:'s down by one.
    EXPECT_EQ(s.text(6), row_of({{1, " D:\\" + long_directory}}));
    EXPECT_EQ(s.text(7), row_of({{38, "Data disk of the accounts office"}}));
    EXPECT_EQ(s.text(8), row_of({{1, " F:\\"}, {38, "Net"}}));
    EXPECT_EQ(s.text(9), row_of({}));

    const ReportState& rs = w.report();
    EXPECT_EQ(rs.pointer_row, 5);
    EXPECT_EQ(rs.last_list_row, 7);
    EXPECT_EQ(rs.report_end_row, 9);
    for (int row : {6, 8}) {
        w.extended(pc::scan::down);
        ASSERT_FALSE(w.in_list().ended);
        EXPECT_EQ(w.report().pointer_row, row);
        EXPECT_EQ(w.screen().ch(row, 1), '>') << row;
    }
}

// A failed selection leaves DOS on a drive that is not ready: its directory stays the 65
// blanks of the call, so the current line fills row 4 and its note goes to row 5.
TEST(ListRows, ANotReadyCurrentDriveLeavesNineteenRowsForTheList) {
    test::TempDir more;
    ReportWorld w(more_drives(more, 'G', 'V'));  // 19 drives with C:, D: and F:
    w.write_notes(long_notes);
    ASSERT_NE(change_to(w, "E:\\"), 0);
    ASSERT_EQ(w.fx.kernel.current_drive(), 4);  // E:
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    auto s = w.screen();

    EXPECT_EQ(s.text(4), row_of({{1, "E:\\" + std::string(65, ' ') + "  [CURRENT]"}}));
    EXPECT_EQ(s.text(5), row_of({{1, ">C:\\UTIL"}, {38, "Localsince the flood"}}));
    const std::string letters = "CDFGHIJKLMNOPQRSTUV";
    for (int k = 1; k < int(letters.size()); ++k) {
        EXPECT_EQ(s.text(5 + k, 1, 4), std::string(" ") + letters[size_t(k)] + ":\\") << 5 + k;
    }
    EXPECT_EQ(s.text(24), row_of({}));  // every drive has its line
    EXPECT_EQ(s.ch(1, 1), 218);         // nothing scrolled
    EXPECT_EQ(w.report().shown_count, 19);
    EXPECT_EQ(w.report().last_list_row, 23);

    w.extended(pc::scan::pgdn);
    ASSERT_FALSE(w.in_list().ended);
    EXPECT_EQ(w.report().pointer_row, 23);
    EXPECT_EQ(w.screen().text(23, 1, 4), ">V:\\");
}

// F2 writes its table over the list row for row: the heading over the current line, each
// drive's line over the list's row for it, the totals on the row after; below them nothing of
// the list is left.
TEST(ListRows, F2WritesItsTableOverTheListFromRowFour) {
    struct Case {
        const char* name;
        std::function<void(ReportWorld&)> arrange;
    };
    const Case cases[] = {
        {"a long current directory",
         [](ReportWorld& w) {
             make_long_directory(w.d);
             ASSERT_EQ(change_to(w, "D:\\" + long_directory), 0);
         }},
        {"a current drive that is not ready",
         [](ReportWorld& w) { ASSERT_NE(change_to(w, "E:\\"), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportWorld w;
        w.use_small_sizes();
        w.write_notes(long_notes);
        ASSERT_NO_FATAL_FAILURE(c.arrange(w));
        ASSERT_EQ(w.open_list(), Place::drive_key_loop);
        w.extended(pc::scan::f2);
        auto r = w.in_list();
        ASSERT_FALSE(r.ended);
        ASSERT_EQ(r.last, Place::end_space_report);
        auto s = w.screen();

        const std::vector<std::pair<int, std::string>> lines = {
            {4, std::string(text::space_heading)},
            {5, " C:    20,480,000      40,960,000    Local"},
            {6, " D:   409,600,000     512,000,000    Data disk of the accounts office"},
            {7, " F:             0     819,200,000    Net"},
            {8, "      430,080,000   1,372,160,000 <-------- Totals"},
        };
        for (const auto& [row, text] : lines) {
            EXPECT_EQ(s.text(row, 1, int(text.size())), text) << row;
        }
        for (int row = 9; row <= 24; ++row) {
            EXPECT_EQ(s.text(row), row_of({})) << row;
        }
        EXPECT_EQ(s.attr(5, 2), 0x0B);
        EXPECT_EQ(s.attr(8, 3), attr_white);
    }
}

TEST(ListRows, RowTwentyFourCountsTheDrivesNotListed) {
    struct Case {
        char last_letter;
        int not_listed;
        std::string note;
    };
    const Case cases[] = {
        {'W', 1, " 1 more drive not listed: select by letter, or use SPACE in the Main Menu."},
        {'X', 2, " 2 more drives not listed: select by letter, or use SPACE in the Main Menu."},
        {'Z', 4, " 4 more drives not listed: select by letter, or use SPACE in the Main Menu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.not_listed);
        test::TempDir more;
        ReportWorld w(more_drives(more, 'G', c.last_letter));
        w.write_notes(long_notes);
        ASSERT_EQ(w.open_list(), Place::drive_key_loop);
        const ReportState& rs = w.report();
        EXPECT_EQ(rs.drive_count - rs.shown_count, c.not_listed);
        auto s = w.screen();
        EXPECT_EQ(s.text(24), row_of({{1, c.note}}));
        EXPECT_EQ(s.attr(24, 2), attr_white);
        EXPECT_EQ(s.text(23, 1, 4), " V:\\");
    }
}

}  // namespace
}  // namespace voltab::report
