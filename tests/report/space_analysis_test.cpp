#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "report/drive_report.h"
#include "report/report_texts.h"
#include "tests/report/report_fixture.h"

namespace voltab::report {
namespace {

using core::Place;
using namespace test_support;

const std::string notes_c_d_f = test::notes_file(
    {"0Floppy A", "0Floppy B", "3Local hard disk", "4Data disk", "5Gone", "6Net drive"});

TEST(SpaceAnalysis, F2TableLayoutAndTotals) {
    ReportWorld w;
    w.use_small_sizes();
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::f2);
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::end_space_report);
    auto s = w.screen();

    EXPECT_EQ(s.text(4, 1, 76), std::string(text::space_heading));
    EXPECT_EQ(s.attr(4, 1), attr_white);
    struct Line {
        std::string text;
        uint8_t attr;
    };
    const Line lines[] = {
        {" C:    20,480,000      40,960,000    Local hard disk", 0x0B},
        {" D:   409,600,000     512,000,000    Data disk", 0x0C},
        {" F:             0     819,200,000    Net drive", 0x0E},
    };
    for (int k = 0; k < 3; ++k) {
        const int row = 5 + k;
        EXPECT_EQ(s.text(row, 1, int(lines[k].text.size())), lines[k].text) << row;
        EXPECT_EQ(s.attr(row, 1), lines[k].attr) << row;
        EXPECT_EQ(s.attr(row, 38), lines[k].attr) << row;
    }
    // The totals' right edges line up with the figures' (columns 17 and 33).
    EXPECT_EQ(s.text(8, 1, 50), "      430,080,000   1,372,160,000 <-------- Totals");
    EXPECT_EQ(s.attr(8, 3), attr_white);
    EXPECT_EQ(s.text(9, 1, 80), std::string(80, ' '));
    EXPECT_EQ(s.text(25, 1, 77), std::string(text::press_any_key));
    EXPECT_EQ(s.attr(25, 1), attr_key_line);
    auto tones = timed_tones(w.fx.h);
    EXPECT_EQ(tones.back(), (Tone{4000, 1}));

    // A key at the prompt goes to the main screen.
    w.key('x');
    r = w.fx.run(Place::end_space_report);
    EXPECT_EQ(r.last, Place::menu_reset);
}

// The figures of the host's own filesystems, which may overflow their pictures.
TEST(SpaceAnalysis, ADriveThatFailsAfterTheScanIsLeftOut) {
    ReportWorld w;
    w.use_small_sizes();
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.fx.host_fs->fail_statvfs(w.d.path().string(), EIO);  // listed, then broken
    w.extended(pc::scan::f2);
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::end_space_report);
    auto s = w.screen();
    const std::string lines[] = {
        " C:    20,480,000      40,960,000    Local hard disk",
        " F:             0     819,200,000    Net drive",
        "       20,480,000     860,160,000 <-------- Totals",
    };
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.text(5 + k, 1, int(lines[k].size())), lines[k]) << 5 + k;
    }
}

TEST(SpaceAnalysis, FiguresAgreeWithTheHostWithinOneCluster) {
    ReportWorld w;
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::f2);
    ASSERT_EQ(w.in_list().last, Place::end_space_report);
    auto s = w.screen();
    const std::pair<std::string, std::string> drives[] = {
        {" C:", w.c.path().string()}, {" D:", w.d.path().string()}, {" F:", w.f.path().string()}};
    int row = 5;
    for (const auto& [name, dir] : drives) {
        SCOPED_TRACE(name);
        // A line whose figures overflow takes a second row for its note.
        while (row < 24 && s.text(row, 1, 3) != name) {
            ++row;
        }
        ASSERT_LT(row, 24);
        std::string cells = s.text(row, 7, 80);
        size_t gap = cells.find("     ", cells.find_first_of("0123456789"));
        ASSERT_NE(gap, std::string::npos);
        const uint64_t shown_free = number_in(cells.substr(0, gap));
        const uint64_t shown_total = number_in(cells.substr(gap));
        auto [free_bytes, total_bytes] = host_space(dir);
        // DOS counts a drive in at most 65535 clusters, so a cluster must hold a 65535th of
        // the total; rounded up to whole sectors of at most 65535 bytes it is no larger than
        // this, and each figure comes within one cluster below the host's.
        const uint64_t cluster = total_bytes / 65535 + 65535;
        EXPECT_LE(shown_total, total_bytes);
        EXPECT_LT(total_bytes - shown_total, cluster);
        // Free space may move a little while the test runs.
        const uint64_t drift = 64u << 20;
        EXPECT_LE(shown_free, free_bytes + drift);
        EXPECT_LE(free_bytes, shown_free + cluster + drift);
        ++row;
    }
}

TEST(SpaceAnalysis, ProductsAreExactAndTotalsRoundToSinglePrecision) {
    EXPECT_EQ(space_from_clusters(4, 10000, 512, 20000).free_bytes, 20480000u);
    auto big = space_from_clusters(65535, 65535, 65535, 65535);
    EXPECT_EQ(big.free_bytes, 65535ull * 65535ull * 65535ull);
    EXPECT_EQ(console::Console::picture_text(20480000, console::Picture::eleven), " 20,480,000");
    // 2^24 + 1 is not a single-precision value: the sum is rounded when it is stored.
    EXPECT_EQ(add_to_total(16777216.0f, 1), 16777216.0f);
    EXPECT_EQ(add_to_total(0, 1000000000), 1000000000.0f);
}

TEST(SpaceAnalysis, EscBetweenDrivesShowsTheUserAbortNotice) {
    ReportWorld w;
    w.use_small_sizes();
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::f2);
    w.key(27);
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::user_abort);
    auto s = w.screen();
    EXPECT_EQ(s.text(4, 1, 76), std::string(text::space_heading));
    EXPECT_EQ(s.text(25, 2, 12), "User Abort!");
}

TEST(SpaceAnalysis, OtherKeysDuringTheAnalysisAreDropped) {
    ReportWorld w;
    w.use_small_sizes();
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::f2);
    w.key('x');
    w.extended(pc::scan::f1);
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::end_space_report);  // the prompt still waits for its own key
    EXPECT_EQ(w.screen().text(8, 34, 50), std::string(text::totals_mark));
}

TEST(SpaceAnalysis, SpaceItemScansWithoutAListAndAnalyses) {
    ReportWorld w;
    w.use_small_sizes();
    w.write_notes(notes_c_d_f);
    w.key('S');  // the Space item's hot letter
    auto r = w.run_report();
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::end_space_report);
    auto s = w.screen();
    EXPECT_EQ(s.text(4, 1, 76), std::string(text::space_heading));
    EXPECT_EQ(s.text(5, 1, 3), " C:");
    EXPECT_EQ(s.text(7, 1, 3), " F:");
    EXPECT_EQ(s.text(8, 34, 50), std::string(text::totals_mark));
}

TEST(SpaceAnalysis, EighteenDrivesRunNineteenAreRefused) {
    for (char last : {'U', 'V'}) {
        const int count = 3 + (last - 'G' + 1);  // C:, D:, F: and G: onward
        SCOPED_TRACE(count);
        test::TempDir more;
        ReportWorld w(more_drives(more, 'G', last));
        w.use_small_sizes();
        w.fx.host_fs->sizes[more.path().string()] = {1000, 500, 4096};
        w.write_notes(notes_c_d_f);
        ASSERT_EQ(w.open_list(), Place::drive_key_loop);
        w.extended(pc::scan::f2);
        auto before = w.fx.h.clock.now();
        auto r = w.in_list();
        ASSERT_FALSE(r.ended);
        EXPECT_EQ(r.last, Place::end_space_report);
        EXPECT_EQ(w.report().drive_count, count);
        auto s = w.screen();
        if (count == 18) {
            EXPECT_EQ(s.text(23, 34, 50), std::string(text::totals_mark));
            EXPECT_EQ(s.text(25, 1, 77), std::string(text::press_any_key));
        } else {
            // The list stays as it was; the refusal gave way to the prompt after 5 seconds.
            EXPECT_EQ(s.ch(5, 1), '>');
            EXPECT_EQ(s.text(23, 2, 4), "V:\\");
            EXPECT_EQ(s.text(25, 1, 77), std::string(text::press_any_key));
            EXPECT_GE(w.fx.h.clock.now() - before, std::chrono::seconds(5));
            auto tones = timed_tones(w.fx.h);
            EXPECT_EQ(tones.back(), (Tone{4000, 1}));
        }
    }
}

TEST(SpaceAnalysis, KeyDuringTheRefusalPassesThePrompt) {
    test::TempDir more;
    ReportWorld w(more_drives(more, 'G', 'V'));
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::f2);
    w.key('x');
    auto r = w.in_list();
    EXPECT_EQ(r.last, Place::menu_reset);
}

TEST(DriveList, MoreDrivesThanRowsAreListedUpToRow23) {
    test::TempDir more;
    ReportWorld w(more_drives(more, 'G', 'Z'));
    w.write_notes(notes_c_d_f);
    ASSERT_EQ(w.open_list(), Place::drive_key_loop);
    w.extended(pc::scan::pgdn);
    auto r = w.in_list();
    ASSERT_FALSE(r.ended);
    const ReportState& rs = w.report();
    EXPECT_EQ(rs.drive_count, 23);
    EXPECT_EQ(rs.last_list_row, 27);
    EXPECT_EQ(rs.shown_count, 19);
    EXPECT_EQ(rs.pointer_row, 23);
    auto s = w.screen();
    EXPECT_EQ(s.ch(1, 1), 218);  // nothing scrolled
    EXPECT_EQ(s.text(23, 1, 4), ">V:\\");
    EXPECT_EQ(s.text(24, 1, 3), " 4 ");
    EXPECT_EQ(s.text(25, 1, 77), std::string(text::list_key_line));
    // Down at the last line shown gives the tone; a hidden drive is chosen by its letter.
    w.extended(pc::scan::down);
    w.key('z');
    r = w.fx.run(Place::drive_key_loop);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(w.fx.kernel.current_drive(), 25);
    EXPECT_EQ(w.screen().text(4, 1, 14), "Z:\\  [CURRENT]");
}

TEST(DriveList, NoDriveAvailable) {
    test::TempDir a;
    a.write("VOLTAB.DAT", notes_c_d_f);
    test::SystemFixture fx({{'A', a.path().string()}}, pc::Adapter::color, a.path().string());
    fx.start();
    fx.sys.data.data_file_path = "A:\\VOLTAB.DAT";
    fx.h.key('\r');
    auto r = fx.run(Place::main_screen);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.last, Place::drive_key_loop);
    auto s = fx.screen();
    EXPECT_EQ(s.text(4, 1, 14), "A:\\  [CURRENT]");
    EXPECT_EQ(s.text(5, 1, int(text::no_drive.size())), std::string(text::no_drive));
    EXPECT_EQ(s.attr(5, 1), attr_white);
    EXPECT_EQ(fx.sys.report.drive_count, 0);

    for (bool extended : {true, true, true, false, false}) {
        size_t before = timed_tones(fx.h).size();
        if (extended) {
            fx.h.extended(pc::scan::down);
        } else {
            fx.h.key('\r');
        }
        r = fx.run(Place::drive_key_loop);
        ASSERT_FALSE(r.ended);
        ASSERT_EQ(timed_tones(fx.h).size(), before + 1);
    }
    EXPECT_EQ(fx.screen().text(5, 1, int(text::no_drive.size())), std::string(text::no_drive));
    // F2 still works: an empty table with its totals.
    fx.h.extended(pc::scan::f2);
    r = fx.run(Place::drive_key_loop);
    EXPECT_EQ(r.last, Place::end_space_report);
    EXPECT_EQ(fx.screen().text(5, 34, 50), std::string(text::totals_mark));
}

}  // namespace
}  // namespace voltab::report
