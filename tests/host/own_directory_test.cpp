// The user's own directory on the host, through helpers: the drive letters kept there and a
// first run's notes made there, and what the user is told.
#include "platform/host/own_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/drive_letters.h"
#include "tests/support/fault_fs.h"
#include "tests/support/read_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_helpers.h"

namespace voltab::host {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view with_nas =
    "1 0 8:0 / / rw - ext4 /dev/sda1 rw\n"
    "2 1 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n";
constexpr std::string_view with_nas_and_usb =
    "1 0 8:0 / / rw - ext4 /dev/sda1 rw\n"
    "3 1 8:17 / /media/u/USB rw - vfat /dev/sdb1 rw\n"
    "2 1 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n";

// The drives of an own directory `own` over the mount table `mountinfo`.
struct Own {
    explicit Own(std::shared_ptr<hostside::HostFs> fs = hostside::real_host_fs())
        : own(dir.path() / "home/.config/voltab"), helpers(test::thread_helpers(std::move(fs))) {}

    OwnDrives drives(std::string_view mountinfo, const Keeping& keeping,
                     dosbase::Deadline deadline = 2s) {
        const std::string text(mountinfo);
        return own_drives(own.string(),
                          drives_of_mount_table(text, [](const std::string&) { return 1; }),
                          visible_mounts(text), *helpers, deadline, keeping);
    }
    Keeping screen() const {
        return Keeping{true, (own / "VOLTAB.DAT").string(), "U:\\VOLTAB.DAT"};
    }

    test::TempDir dir;
    std::filesystem::path own;
    std::shared_ptr<hostlink::HelperLauncher> helpers;
};

std::vector<std::string> shown(const OwnDrives& d) {
    std::vector<std::string> out;
    for (const doskernel::DriveMapping& m : d.drives) {
        out.push_back(std::string(1, m.letter) + "=" + m.root.path() + (m.unmounted ? " -" : ""));
    }
    return out;
}

TEST(OwnDirectory, TheFirstRunMakesTheNotesAndTheLettersAndLaterRunsKeepThem) {
    Own o;
    const std::string own = o.own.string();
    OwnDrives first = o.drives(with_nas, o.screen());
    EXPECT_EQ(shown(first), (std::vector<std::string>{"C=/", "D=/mnt/nas"}));
    EXPECT_EQ(
        first.told,
        (std::vector<std::string>{"first run: made the notes file " + own +
                                  "/VOLTAB.DAT (U:\\VOLTAB.DAT), a note for each drive, and the "
                                  "drive letters file " +
                                  own + "/drive-letters; edit them to choose"}));
    const std::string notes = test::read_text(o.own / "VOLTAB.DAT");
    EXPECT_NE(notes.find("\n3/ (ext4)\n1nas:/export (nfs4) on /mnt/nas\n"), std::string::npos)
        << notes;
    EXPECT_NE(notes.find("\n7Your own VOLTAB directory (these notes)\n"), std::string::npos);
    const std::string letters = test::read_text(o.own / "drive-letters");
    EXPECT_TRUE(letters.ends_with("\nC=/\nD=/mnt/nas\n")) << letters;

    // Again: nothing to tell, nothing written.
    OwnDrives again = o.drives(with_nas, o.screen());
    EXPECT_EQ(shown(again), shown(first));
    EXPECT_TRUE(again.told.empty());

    // A new mount before the NAS: without keeping (--list) its letter for the run only...
    OwnDrives listed = o.drives(with_nas_and_usb, Keeping{});
    EXPECT_EQ(shown(listed), (std::vector<std::string>{"C=/", "D=/mnt/nas", "E=/media/u/USB"}));
    EXPECT_TRUE(listed.told.empty());
    EXPECT_EQ(test::read_text(o.own / "drive-letters"), letters);
    // ...kept by the screen's run, and told.
    OwnDrives kept = o.drives(with_nas_and_usb, o.screen());
    EXPECT_EQ(shown(kept), shown(listed));
    EXPECT_EQ(kept.told, (std::vector<std::string>{"new mounts have their drive letters kept in " +
                                                   own + "/drive-letters: E: /media/u/USB"}));
    EXPECT_EQ(test::read_text(o.own / "drive-letters"), letters + "E=/media/u/USB\n");
    EXPECT_EQ(test::read_text(o.own / "VOLTAB.DAT"), notes);

    // The NAS gone: its letter stays, not ready.
    OwnDrives without = o.drives("1 0 8:0 / / rw - ext4 /dev/sda1 rw\n", o.screen());
    EXPECT_EQ(shown(without),
              (std::vector<std::string>{"C=/", "D=/mnt/nas -", "E=/media/u/USB -"}));
    EXPECT_TRUE(without.told.empty());
}

// A directory that is there already holds what its user chose: the notes are not made there,
// the drive letters are.
TEST(OwnDirectory, NoNotesIntoADirectoryThatWasThere) {
    Own o;
    std::filesystem::create_directories(o.own);
    OwnDrives d = o.drives(with_nas, o.screen());
    EXPECT_FALSE(std::filesystem::exists(o.own / "VOLTAB.DAT"));
    EXPECT_TRUE(std::filesystem::exists(o.own / "drive-letters"));
    EXPECT_EQ(d.told, (std::vector<std::string>{"the drive letters are kept in " + o.own.string() +
                                                "/drive-letters from now on; edit it to choose "
                                                "them"}));
}

// A letters file that cannot be used is left as it is, and told; the mount table's own letters
// stand in for this run.
TEST(OwnDirectory, ALettersFileThatCannotBeUsedIsToldAndLeftAlone) {
    Own o;
    std::filesystem::create_directories(o.own);
    const std::string bad = "N=/mnt/nas\nD /home\n";
    std::ofstream(o.own / "drive-letters") << bad;
    OwnDrives d = o.drives(with_nas, o.screen());
    EXPECT_EQ(shown(d), (std::vector<std::string>{"C=/", "D=/mnt/nas"}));
    EXPECT_EQ(d.told, (std::vector<std::string>{
                          o.own.string() + "/drive-letters, line 2: entry \"D /home\" has no '=' "
                                           "(it is left as it is); the drive letters are the "
                                           "mount table's this time"}));
    EXPECT_EQ(test::read_text(o.own / "drive-letters"), bad);
    EXPECT_FALSE(std::filesystem::exists(o.own / "VOLTAB.DAT"));
}

// A home directory that does not answer (a dead NFS server) costs one deadline, and is told.
TEST(OwnDirectory, AHomeThatDoesNotAnswerCostsADeadline) {
    auto faults = std::make_shared<test::FaultFs>();
    Own o(faults);
    faults->block(test::Call::open, o.dir.path().string());
    const auto start = std::chrono::steady_clock::now();
    OwnDrives d = o.drives(with_nas, o.screen(), 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    faults->release();
    EXPECT_EQ(shown(d), (std::vector<std::string>{"C=/", "D=/mnt/nas"}));
    EXPECT_EQ(d.told, (std::vector<std::string>{
                          "the drive letters file " + o.own.string() +
                          "/drive-letters cannot be read: it did not answer in time; the drive "
                          "letters are the mount table's this time"}));
    EXPECT_FALSE(std::filesystem::exists(o.own));
}

TEST(OwnDirectory, TheNotesOnUAreInTheUsersDirectory) {
    const std::string own = "/home/u/.config/voltab";
    EXPECT_EQ(on_own_drive("U:\\VOLTAB.DAT", own), own + "/VOLTAB.DAT");
    EXPECT_EQ(on_own_drive("u:\\notes\\voltab.dat", own), own + "/NOTES/VOLTAB.DAT");
    EXPECT_EQ(on_own_drive("U:VOLTAB.DAT", own), own + "/VOLTAB.DAT");
    EXPECT_EQ(on_own_drive("C:\\UTIL\\VOLTAB.DAT", own), std::nullopt);
    EXPECT_EQ(on_own_drive("\\VOLTAB.DAT", own), std::nullopt);
    EXPECT_EQ(on_own_drive("U:\\", own), std::nullopt);
}

}  // namespace
}  // namespace voltab::host
