// The built program on a LAN of real servers (tests/lan/lan): an SMB share through rclone, an
// SFTP share through sshfs and a WebDAV share through rclone, each from a host of its own.
// Served normally, each is listed with its directory and note, and its space is what its mount
// says; delayed links still give the whole list and space analysis; a partitioned or paused
// share is left out while the others are listed, and is back at a later scan once healed or
// resumed; the program ends at once with calls stuck on a partitioned share; and the notes
// file is read from an SMB share.

#include "tests/e2e/lan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/doskernel/free_space.h"
#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"
#include "tests/harness/fuse_share.h"
#include "tests/harness/wait_until.h"

namespace voltab::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int note_col = 38;

// The drive letter each share has in these tests, and its note.
struct ShareDrive {
    LanHost host;
    char letter;
    std::string_view note;  // as in the notes file: the colour digit, then the text
    Colour colour;
};
constexpr ShareDrive share_drives[] = {
    {LanHost::smb, 'M', "1SMB share on the LAN", Colour::light_blue},
    {LanHost::ssh, 'N', "2SFTP share on the LAN", Colour::light_green},
    {LanHost::dav, 'O', "5WebDAV share on the LAN", Colour::light_magenta},
};

const ShareDrive& drive_of(LanHost host) {
    for (const ShareDrive& d : share_drives) {
        if (d.host == host) {
            return d;
        }
    }
    return share_drives[0];
}

std::string notes_text() {
    std::string out;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string note = std::string("0Drive ") + letter + " unused";
        if (letter == 'C') {
            note = note_c;
        }
        for (const ShareDrive& d : share_drives) {
            if (d.letter == letter) {
                note = d.note;
            }
        }
        out += note + "\r\n";
    }
    return out;
}

// The space analysis line of a drive whose mount gives `space`, as DOS's free space call can
// hold the figures: exactly for the SMB and SFTP shares (whole sectors, and few enough that a
// cluster is one sector), but a WebDAV mount through rclone tells a petabyte of its own, more
// than DOS's fields hold.
std::string space_line(char letter, std::pair<uint64_t, uint64_t> space) {
    doskernel::FreeSpace dos = doskernel::free_space_of(space.second, space.first);
    uint64_t cluster = uint64_t(dos.sectors_per_cluster) * dos.bytes_per_sector;
    return std::string(" ") + letter + ":   " + picture(dos.free_clusters * cluster) + "     " +
           picture(dos.total_clusters * cluster);
}

std::string exact_space_line(char letter, std::pair<uint64_t, uint64_t> space) {
    return std::string(" ") + letter + ":   " + picture(space.first) + "     " +
           picture(space.second);
}

class LanShares : public testing::Test {
  protected:
    // The clients' caches (tests/lan/lan's cache_time): an answer a client had from before a
    // fault may be given once more until then (rclone's listing and space too); the next call
    // after it reaches the server.
    static constexpr auto client_cache = std::chrono::milliseconds(1000);
    static void wait_out_client_caches() {
        std::this_thread::sleep_for(client_cache + std::chrono::milliseconds(300));
    }

    void SetUp() override {
        std::string why = Lan::unavailable();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        lan = std::make_unique<Lan>();
        ASSERT_TRUE(lan->ok()) << lan->error();
        drives.scratch.write("c/UTIL/VOLTAB.DAT", notes_text());
    }

    void TearDown() override {
        tmux.reset();  // the program first, then the LAN
        lan.reset();
    }

    // C: local, then the shares on their letters.
    PaneOptions pane(const std::string& timeout) const {
        PaneOptions o = drives.pane();
        std::string setting = "C=" + drives.c.string();
        for (const ShareDrive& d : share_drives) {
            setting += std::string(";") + d.letter + "=" + lan->mount(d.host).string();
        }
        o.env["VOLTAB_DRIVES"] = setting;
        o.env["VOLTAB_DRIVE_TIMEOUT"] = timeout;
        return o;
    }

    testing::AssertionResult start(const PaneOptions& o) {
        tmux = std::make_unique<TmuxSession>(o);
        return in_main_menu(*tmux);
    }

    // `relative`, made in the server's exported directory, once the share's mount shows it: a
    // client answers from its caches for a while after it last looked (rclone for a second),
    // and a pane started in a directory its mount does not show yet starts elsewhere.
    testing::AssertionResult seen_through_mount(LanHost h, const std::filesystem::path& relative) {
        const std::filesystem::path path = lan->mount(h) / relative;
        std::error_code error;
        if (!harness::wait_until(harness::call_wait,
                                 [&] { return std::filesystem::exists(path, error); })) {
            return testing::AssertionFailure() << path << " not seen through the mount";
        }
        return testing::AssertionSuccess();
    }

    testing::AssertionResult back_to_menu() {
        tmux->keys({"Space"});
        return in_main_menu(*tmux);
    }

    // The drive list of C: and exactly the shares of `listed`, in letter order.
    static bool list_of(const PaneScreen& s, const std::vector<LanHost>& listed) {
        if (!s.shows(key_line_row, 1, list_key_line) || !s.shows(first_list_row, 1, ">C:\\")) {
            return false;
        }
        int row = first_list_row + 1;
        for (const ShareDrive& d : share_drives) {
            bool wanted = false;
            for (LanHost h : listed) {
                wanted = wanted || h == d.host;
            }
            if (wanted) {
                if (!s.shows(row, 1, std::string(" ") + d.letter + ":\\")) {
                    return false;
                }
                ++row;
            }
        }
        return s.line(row).empty();
    }

    static std::string names(const std::vector<LanHost>& listed) {
        std::string out = "C:";
        for (LanHost h : listed) {
            out += std::string(" ") + drive_of(h).letter + ":";
        }
        return out;
    }

    // Enter in the main menu, and the list with exactly `listed` among the shares.
    testing::AssertionResult list(const std::vector<LanHost>& listed) {
        tmux->keys({"Enter"});
        return tmux->wait_for("the list of " + names(listed),
                              [&](const PaneScreen& s) { return list_of(s, listed); });
    }

    // The list with exactly `listed` at one of the next `scans` scans, from the main menu and
    // back to it. A share whose fault was just taken off answers once its client has found
    // its server again (TCP resends after a partition come ever later), and the call that was
    // stuck meanwhile must first come back to its helper.
    testing::AssertionResult list_within(int scans, const std::vector<LanHost>& listed) {
        PaneScreen last_list(80, 25);
        for (int i = 0; i < scans; ++i) {
            tmux->keys({"Enter"});
            if (!tmux->wait_for("a complete list", [](const PaneScreen& s) {
                    return s.shows(key_line_row, 1, list_key_line) &&
                           s.shows(first_list_row, 1, ">C:\\");
                })) {
                return testing::AssertionFailure() << "no list at scan " << i + 1;
            }
            last_list = tmux->last_screen();
            bool found = list_of(last_list, listed);
            if (!back_to_menu()) {
                return testing::AssertionFailure() << "no menu after scan " << i + 1;
            }
            if (found) {
                return testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(500ms);
        }
        return testing::AssertionFailure()
               << "no list of " << names(listed) << " in " << scans << " scans; the last:\n"
               << last_list.dump();
    }

    // "S" in the main menu: the table with the lines of `lines`, none for the letters of
    // `absent`, and the prompt under it.
    testing::AssertionResult space_table(const std::vector<std::string>& lines,
                                         const std::vector<char>& absent) {
        tmux->keys({"s"});
        return tmux->wait_for("the space table", [&](const PaneScreen& s) {
            if (!s.shows(key_line_row, 1, space_prompt) || s.row_starting(" C:") == 0) {
                return false;
            }
            for (const std::string& line : lines) {
                if (s.row_starting(line) == 0) {
                    return false;
                }
            }
            for (char letter : absent) {
                if (s.row_starting(std::string(" ") + letter + ":") != 0) {
                    return false;
                }
            }
            return true;
        });
    }

    std::vector<std::string> space_lines(const std::vector<LanHost>& shares) const {
        std::vector<std::string> out;
        for (LanHost h : shares) {
            out.push_back(space_line(drive_of(h).letter, lan->space(h)));
        }
        return out;
    }

    DriveTree drives;
    std::unique_ptr<Lan> lan;
    std::unique_ptr<TmuxSession> tmux;
};

const std::vector<LanHost> all_shares{LanHost::smb, LanHost::ssh, LanHost::dav};

std::vector<LanHost> all_but(std::vector<LanHost> left_out) {
    std::vector<LanHost> out;
    for (LanHost h : all_shares) {
        bool keep = true;
        for (LanHost l : left_out) {
            keep = keep && l != h;
        }
        if (keep) {
            out.push_back(h);
        }
    }
    return out;
}

TEST_F(LanShares, EachKindOfShareIsListedWithItsDirectoryNoteAndTheSpaceItsMountGives) {
    // What the mounts say, not what the servers export: rclone tells figures of its own.
    std::vector<std::string> lines;
    for (LanHost h : {LanHost::smb, LanHost::ssh}) {
        lines.push_back(exact_space_line(drive_of(h).letter, lan->space(h)));
    }
    lines.push_back(space_line('O', lan->space(LanHost::dav)));
    std::filesystem::create_directory(lan->exported(LanHost::smb) / "WORK");
    ASSERT_TRUE(seen_through_mount(LanHost::smb, "WORK"));
    // Nothing here is about deadlines: room for rclone's SMB round trips on a machine loaded
    // with the other tests.
    PaneOptions o = pane("6");
    o.cwd = lan->mount(LanHost::smb) / "WORK";  // M:\WORK current at the start
    ASSERT_TRUE(start(o));
    tmux->keys({"Enter"});
    ASSERT_TRUE(
        tmux->wait_for("M:\\WORK current, the list of every share", [](const PaneScreen& s) {
            return s.shows(current_row, 1, "M:\\WORK  [CURRENT]") &&
                   s.shows(key_line_row, 1, list_key_line) &&
                   s.shows(first_list_row, 1, ">C:\\ ") &&
                   s.shows(first_list_row + 1, 1, " M:\\WORK ") &&
                   s.shows(first_list_row + 2, 1, " N:\\ ") &&
                   s.shows(first_list_row + 3, 1, " O:\\ ");
        }));
    const PaneScreen& s = tmux->last_screen();
    EXPECT_TRUE(s.shows(current_row, note_col, share_drives[0].note.substr(1))) << s.dump();
    for (size_t i = 0; i < std::size(share_drives); ++i) {
        const ShareDrive& d = share_drives[i];
        const int row = first_list_row + 1 + int(i);
        const std::string text(d.note.substr(1));
        EXPECT_TRUE(s.shows(row, note_col, text)) << d.letter << ":\n" << s.dump();
        EXPECT_TRUE(s.colours_on_black(row, note_col, note_col + int(text.size()) - 1, d.colour))
            << d.letter << ":";
    }
    ASSERT_TRUE(back_to_menu());
    EXPECT_TRUE(space_table(lines, {}));
}

TEST_F(LanShares, TwoSharesDelayedEachWayGiveTheWholeListAndSpaceAnalysis) {
    const std::vector<std::string> lines = space_lines(all_shares);
    ASSERT_TRUE(lan->fault(LanHost::smb, {"delay", "100", "20"}));
    ASSERT_TRUE(lan->fault(LanHost::ssh, {"delay", "100", "20"}));
    // An SMB answer through rclone takes five to ten round trips, one to two and a half
    // seconds at this delay (more where the jitter reorders its segments); the deadline leaves
    // room for a machine loaded with the other tests on top of that.
    ASSERT_TRUE(start(pane("6")));
    ASSERT_TRUE(list(all_shares));
    ASSERT_TRUE(back_to_menu());
    EXPECT_TRUE(space_table(lines, {}));
}

// A share partitioned, then another paused while the first still is; then the first healed
// and the second resumed.
struct TwoFaults {
    LanHost partitioned;
    LanHost paused;
};

class LanFaults : public LanShares, public testing::WithParamInterface<TwoFaults> {
  protected:
    testing::AssertionResult fault(LanHost host, const std::vector<std::string>& what) {
        if (!lan->fault(host, what)) {
            return testing::AssertionFailure() << "the fault could not be made";
        }
        wait_out_client_caches();
        return testing::AssertionSuccess();
    }
};

TEST_P(LanFaults, EachIsLeftOutWhileTheOthersAreListedAndBackWhenHealedOrResumed) {
    const auto [partitioned, paused] = GetParam();
    ASSERT_TRUE(start(pane("1")));
    ASSERT_TRUE(list(all_shares));
    ASSERT_TRUE(back_to_menu());

    ASSERT_TRUE(fault(partitioned, {"partition"}));
    EXPECT_TRUE(list(all_but({partitioned})));
    ASSERT_TRUE(back_to_menu());

    ASSERT_TRUE(fault(paused, {"pause"}));
    EXPECT_TRUE(list(all_but({partitioned, paused})));
    ASSERT_TRUE(back_to_menu());

    ASSERT_TRUE(lan->heal(partitioned));
    EXPECT_TRUE(list_within(30, all_but({paused})));
    ASSERT_TRUE(lan->heal(paused));
    EXPECT_TRUE(list_within(30, all_shares));
}

std::string two_faults_name(const testing::TestParamInfo<TwoFaults>& info) {
    return std::string("Partitioned") + lan_host_name(info.param.partitioned) + "Paused" +
           lan_host_name(info.param.paused);
}

INSTANTIATE_TEST_SUITE_P(EveryClient, LanFaults,
                         testing::Values(TwoFaults{LanHost::ssh, LanHost::dav},
                                         TwoFaults{LanHost::dav, LanHost::smb},
                                         TwoFaults{LanHost::smb, LanHost::ssh}),
                         two_faults_name);

TEST_F(LanShares, TheSpaceAnalysisWithAPartitionedAndADelayedShareListsTheOthers) {
    const std::vector<std::string> lines = space_lines({LanHost::smb, LanHost::dav});
    ASSERT_TRUE(lan->fault(LanHost::smb, {"delay", "100", "20"}));
    ASSERT_TRUE(lan->fault(LanHost::ssh, {"partition"}));
    // The delayed SMB share's answer takes five to ten round trips (as in the test above); under
    // the sanitizers, beside the other tests, it once took more than 4 s.
    ASSERT_TRUE(start(pane("6")));
    EXPECT_TRUE(space_table(lines, {'N'}));
}

// How the program is ended while a call on the partitioned share is stuck.
enum class EndBy { yes_to_the_exit_request, f10_in_the_list };

class LanEnding : public LanShares, public testing::WithParamInterface<EndBy> {};

TEST_P(LanEnding, WithCallsStuckOnAPartitionedShareTheProgramEndsAtOnce) {
    // Partitioned before the start: the start-up's call on N: is stuck from the first.
    ASSERT_TRUE(lan->fault(LanHost::ssh, {"partition"}));
    ASSERT_TRUE(start(pane("1")));
    ASSERT_TRUE(list(all_but({LanHost::ssh})));
    std::optional<Ending> ending;  // the share still partitioned
    if (GetParam() == EndBy::yes_to_the_exit_request) {
        ASSERT_TRUE(back_to_menu());
        ending = quit_from_menu(*tmux);
    } else {
        tmux->keys({"F10"});
        ending = tmux->wait_for_ending();
    }
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_TRUE(ending->tty_sane);
}

std::string ending_name(const testing::TestParamInfo<EndBy>& info) {
    return info.param == EndBy::yes_to_the_exit_request ? "Y" : "F10";
}

INSTANTIATE_TEST_SUITE_P(YOrF10, LanEnding,
                         testing::Values(EndBy::yes_to_the_exit_request, EndBy::f10_in_the_list),
                         ending_name);

TEST_F(LanShares, TheNotesFileOnAnSmbShareIsRead) {
    const std::filesystem::path share = lan->exported(LanHost::smb);
    std::filesystem::create_directory(share / "UTIL");
    {
        std::string notes;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            notes += std::string(letter == 'C' ? "4" : "0") + "Read from the SMB share for " +
                     letter + ":\r\n";
        }
        std::ofstream(share / "UTIL" / "VOLTAB.DAT", std::ios::binary) << notes;
    }
    ASSERT_TRUE(seen_through_mount(LanHost::smb, "UTIL/VOLTAB.DAT"));
    PaneOptions o = drives.pane();
    o.env["VOLTAB_DRIVES"] = "C=" + lan->mount(LanHost::smb).string() + ";D=" + drives.d.string();
    o.cwd = lan->mount(LanHost::smb) / "UTIL";
    ASSERT_TRUE(start(o));
    tmux->keys({"Enter"});
    EXPECT_TRUE(tmux->wait_for("the notes from the share", [](const PaneScreen& s) {
        return s.shows(current_row, 1, "C:\\UTIL  [CURRENT]") &&
               s.shows(current_row, note_col, "Read from the SMB share for C:") &&
               s.shows(first_list_row, 1, ">C:\\UTIL") &&
               s.shows(first_list_row, note_col, "Read from the SMB share for C:") &&
               s.shows(first_list_row + 1, note_col, "Read from the SMB share for D:") &&
               s.shows(key_line_row, 1, list_key_line);
    }));
    EXPECT_TRUE(tmux->last_screen().colours_on_black(first_list_row, note_col, note_col + 26,
                                                     Colour::light_red));
}

// The shared-notes set-up (a path field of 'PATH M:\\UTIL', the notes on the SMB share): once
// the share is partitioned, the list comes within a deadline with the notes as last read and a
// line that says so, and the ending costs no second deadline.
TEST_F(LanShares, NotesOnAPartitionedSmbShareAreTheLastRead) {
    const std::filesystem::path share = lan->exported(LanHost::smb);
    std::filesystem::create_directory(share / "UTIL");
    {
        std::string notes;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            notes += std::string("0Shared on SMB for ") + letter + ":\r\n";
        }
        std::ofstream(share / "UTIL" / "VOLTAB.DAT", std::ios::binary) << notes;
    }
    ASSERT_TRUE(seen_through_mount(LanHost::smb, "UTIL/VOLTAB.DAT"));
    const std::filesystem::path program =
        program_with_path_field(drives.scratch.make_dir("bin"), "PATH M:\\UTIL");
    ASSERT_FALSE(program.empty());
    constexpr auto deadline = 2s;
    PaneOptions o = pane("2");
    o.program = program.string();
    ASSERT_TRUE(start(o));
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->wait_for("the list with the share's notes", [](const PaneScreen& s) {
        return s.shows(first_list_row, note_col, "Shared on SMB for C:") &&
               s.shows(key_line_row, 1, list_key_line);
    }));
    ASSERT_TRUE(back_to_menu());

    ASSERT_TRUE(lan->fault(LanHost::smb, {"partition"}));
    wait_out_client_caches();
    const auto begin = std::chrono::steady_clock::now();
    tmux->keys({"Enter"});
    ASSERT_TRUE(tmux->wait_for("the list with the notes as last read", [](const PaneScreen& s) {
        return s.shows(first_list_row, note_col, "Shared on SMB for C:") &&
               s.row_starting(" M:") == 0 &&
               s.row_containing(
                   "VOLTAB.DAT cannot be read: drive M: is not ready; the notes "
                   "are as last read.") != 0 &&
               s.shows(key_line_row, 1, list_key_line);
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, deadline + margin);
    ASSERT_TRUE(back_to_menu());
    const auto ending_begun = std::chrono::steady_clock::now();  // the question comes at once
    auto ending = quit_from_menu(*tmux);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - ending_begun, margin) << "no second deadline";
}

// A partitioned share beside one behind a delayed link: --list and the drive list each cost
// one deadline (the delayed share's answer, asked at once with the others, is not asked again
// once the partitioned one's deadline has passed).
TEST_F(LanShares, APartitionedShareBesideADelayedOneCostsOneDeadline) {
    ASSERT_TRUE(lan->fault(LanHost::ssh, {"delay", "250", "10"}));
    // The client's connection over the new link first (its segments in flight when the delay
    // came are sent again seconds later): from then on a call costs its round trips.
    lan->space(LanHost::ssh);
    ASSERT_TRUE(lan->fault(LanHost::smb, {"partition"}));
    wait_out_client_caches();      // else the partitioned share may answer from them
    constexpr auto deadline = 4s;  // the delayed share's state takes three round trips
    PaneOptions o = pane("4");
    const std::vector<std::string> env = program_environment(o);
    ProcessResult listed = run_process({program_path(), "--list"}, env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_LT(listed.ms, ms_of(deadline + margin)) << listed.out;
    EXPECT_NE(listed.out.find("not ready"), std::string::npos) << listed.out;

    ASSERT_TRUE(start(o));
    const auto list_begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(list({LanHost::ssh, LanHost::dav}));
    EXPECT_LT(std::chrono::steady_clock::now() - list_begin, deadline + margin);
}

// The SFTP client killed (its mount left: ENOTCONN): at once the list and --list call the share
// not ready, though its root's attributes may still come from the kernel's cache.
TEST_F(LanShares, ASharesKilledClientMakesItNotReadyAtOnce) {
    PaneOptions o = pane("2");
    ASSERT_TRUE(start(o));
    ASSERT_TRUE(list(all_shares));
    ASSERT_TRUE(back_to_menu());
    ASSERT_TRUE(lan->fault(LanHost::ssh, {"kill-client"}));
    EXPECT_TRUE(list({LanHost::smb, LanHost::dav}));
    const std::vector<std::string> env = program_environment(o);
    ProcessResult out = run_process({program_path(), "--list"}, env);
    EXPECT_EQ(out.status, 0) << out.err;
    const std::string n_line = std::string("N:     ") + lan->mount(LanHost::ssh).string();
    const size_t at = out.out.find(n_line);
    ASSERT_NE(at, std::string::npos) << out.out;
    EXPECT_NE(out.out.substr(at, out.out.find('\n', at) - at).find("not ready"), std::string::npos)
        << out.out;
}

}  // namespace
}  // namespace voltab::e2e
