#include "platform/host/drive_letters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltab::host {
namespace {

using doskernel::DriveMapping;

struct Mounted {
    std::string mount_point;
    std::string type = "ext4";
    std::string source = "/dev/sdb1";
};

// A mount table of these mounts, in this order, after the root.
std::string mountinfo(const std::vector<Mounted>& mounts) {
    std::string text = "1 0 8:0 / / rw - ext4 /dev/sda1 rw\n";
    int id = 10;
    for (const Mounted& m : mounts) {
        text += std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + m.mount_point +
                " rw - " + m.type + " " + m.source + " rw\n";
        ++id;
    }
    return text;
}

KeptLetters kept(std::string_view file, const std::vector<Mounted>& mounts) {
    std::string error;
    std::optional<LettersFile> parsed = parse_letters_file(file, "/home/u/.config/voltab", error);
    EXPECT_TRUE(parsed) << error;
    const std::string table = mountinfo(mounts);
    return keep_letters(parsed.value_or(LettersFile{}),
                        drives_of_mount_table(table, [](const std::string&) { return 1; }),
                        visible_mounts(table));
}

// What the run's drives are: letter, directory, and "-" where its mount is not mounted.
std::vector<std::string> shown(const KeptLetters& k) {
    std::vector<std::string> out;
    for (const DriveMapping& d : k.drives) {
        out.push_back(std::string(1, d.letter) + "=" + d.root.path() + (d.unmounted ? " -" : ""));
    }
    return out;
}

const Mounted nas{"/mnt/nas", "nfs4", "nas:/export"};
const Mounted projects{"/mnt/projects", "cifs", "//fs/projects"};
const Mounted usb{"/media/u/USB", "vfat", "/dev/sdc1"};

TEST(DriveLetters, TheFirstRunGivesTheMountTableItsLettersAndWritesThemAll) {
    const KeptLetters k = kept("", {nas, projects});
    EXPECT_EQ(shown(k), (std::vector<std::string>{"C=/", "D=/mnt/nas", "E=/mnt/projects"}));
    EXPECT_EQ(k.added,
              (std::vector<LetterLine>{{'C', "/"}, {'D', "/mnt/nas"}, {'E', "/mnt/projects"}}));
    EXPECT_TRUE(k.drives[0].local);
    EXPECT_FALSE(k.drives[1].local);

    // The new file reads back as what it was written from, and nothing in its head is a line.
    std::string error;
    std::optional<LettersFile> back = parse_letters_file(letters_file_text(k.added), "/", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->lines, k.added);
    EXPECT_TRUE(back->left_out.empty());
}

// The letters stay with their mounts, whatever the mount table's order now; a new mount takes
// the first letter free and is added, and one that is not mounted keeps its letter, not ready.
TEST(DriveLetters, NoLetterMovesByItself) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<Mounted> mounts;
        std::vector<std::string> drives;
        std::vector<LetterLine> added;
    };
    const Case cases[] = {
        {"a mount added before an existing one",
         "C=/\nD=/mnt/projects\n",
         {nas, projects},
         {"C=/", "D=/mnt/projects", "E=/mnt/nas"},
         {{'E', "/mnt/nas"}}},
        {"a share unmounted",
         "C=/\nD=/mnt/nas\nE=/mnt/projects\n",
         {projects},
         {"C=/", "D=/mnt/nas -", "E=/mnt/projects"},
         {}},
        {"letters the user chose",
         "N=/mnt/nas\r\nC=/\n\n  P=/mnt/projects  \n",
         {projects, nas},
         {"N=/mnt/nas", "C=/", "P=/mnt/projects"},
         {}},
        {"a new mount in a gap the user left",
         "C=/\nE=/mnt/nas\n",
         {nas, usb},
         {"C=/", "E=/mnt/nas", "D=/media/u/USB"},
         {{'D', "/media/u/USB"}}},
        {"a mount left out with a '#'",
         "C=/\n#  D=/mnt/nas\n# just a comment = none\n",
         {nas, projects},
         {"C=/", "D=/mnt/projects"},
         {{'D', "/mnt/projects"}}},
        {"the root moved off C:", "R=/\n", {nas}, {"R=/", "C=/mnt/nas"}, {{'C', "/mnt/nas"}}},
        {"VOLTAB_DRIVES's ';' on a line", "C=/;D=/mnt/nas", {nas}, {"C=/", "D=/mnt/nas"}, {}},
        {"a relative directory is the file's",
         "C=/\nD=../../x\n",
         {},
         {"C=/", "D=/home/u/x -"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeptLetters k = kept(c.file, c.mounts);
        EXPECT_EQ(shown(k), c.drives);
        EXPECT_EQ(k.added, c.added);
        EXPECT_TRUE(k.unlettered.empty());
    }
}

// How each drive is asked, as its mount says: a drive the file keeps is marked as at the first
// run, so that an sshfs drive keeps to its space (no listing) from run to run.
TEST(DriveLetters, AKeptDriveIsAskedAsAtTheFirstRun) {
    const Mounted sshfs{"/mnt/ssh", "fuse.sshfs", "alice@nas:/srv"};
    auto marks = [](const KeptLetters& k) {
        std::vector<std::string> out;
        for (const DriveMapping& d : k.drives) {
            out.push_back(std::string(1, d.letter) + (d.local ? " local" : " share") +
                          (d.listing ? " listing" : " space"));
        }
        return out;
    };
    const std::vector<std::string> first_run{"C local listing", "D share space", "E share listing",
                                             "F local listing"};
    const std::string written = letters_file_text(kept("", {sshfs, nas, usb}).added);
    struct Case {
        const char* what;
        std::string file;
        std::vector<Mounted> mounts;
        std::vector<std::string> marks;
    };
    const Case cases[] = {
        {"the first run", "", {sshfs, nas, usb}, first_run},
        {"the runs after it", written, {sshfs, nas, usb}, first_run},
        {"the sshfs mount gone (its drive is asked nothing)",
         written,
         {nas, usb},
         {"C local listing", "D share listing", "E share listing", "F local listing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(marks(kept(c.file, c.mounts)), c.marks);
    }
}

// A mount table that could not be read (no /proc) tells no mount unmounted.
TEST(DriveLetters, WithoutAMountTableNothingIsToldUnmounted) {
    std::string error;
    std::optional<LettersFile> file = parse_letters_file("C=/\nN=/mnt/nas\n", "/", error);
    ASSERT_TRUE(file) << error;
    const KeptLetters k = keep_letters(*file, MountDrives{}, {});
    EXPECT_EQ(shown(k), (std::vector<std::string>{"C=/", "N=/mnt/nas"}));
    EXPECT_TRUE(k.added.empty());
}

// U: is the user's own directory: passed over; past Z: the mounts are named, not dropped.
TEST(DriveLetters, UIsPassedOverAndPastZNoLetterIsGiven) {
    std::string file;
    for (char letter = 'C'; letter <= 'T'; ++letter) {
        file += std::string(1, letter) + "=/m" + letter + "\n";
    }
    std::vector<Mounted> mounts;
    for (const char* name : {"/new1", "/new2", "/new3", "/new4", "/new5", "/new6"}) {
        mounts.push_back({name});
    }
    const KeptLetters k = kept(file, mounts);
    EXPECT_EQ(k.added,
              (std::vector<LetterLine>{
                  {'V', "/"}, {'W', "/new1"}, {'X', "/new2"}, {'Y', "/new3"}, {'Z', "/new4"}}));
    EXPECT_EQ(k.unlettered, (std::vector<std::string>{"/new5", "/new6"}));
}

// A mount point the file's lines cannot spell is a drive of the run all the same.
TEST(DriveLetters, AMountPointNoLineCanHoldIsNotWritten) {
    EXPECT_TRUE(fits_a_line("/media/u/USB STICK"));
    EXPECT_FALSE(fits_a_line("/mnt/a;b"));
    EXPECT_FALSE(fits_a_line("/mnt/line\nend"));
    EXPECT_FALSE(fits_a_line("/mnt/trailing "));
    const KeptLetters k = kept("C=/\n", {{"/mnt/a;b"}});
    EXPECT_EQ(shown(k), (std::vector<std::string>{"C=/", "D=/mnt/a;b"}));
    EXPECT_TRUE(k.added.empty());
}

TEST(DriveLetters, AFaultyFileNamesItsLine) {
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"C=/\nD /mnt/nas\n", "line 2: entry \"D /mnt/nas\" has no '='"},
        {"C=/\n\nCD=/x\n", "line 3: \"CD\" is not a drive letter"},
        {"C=/\nD=\n", "line 2: drive D has an empty directory"},
        {"C=/\nD=/a\nd=/b\n", "line 3: drive D is given on line 2 already"},
        {"U=/elsewhere\n", "line 1: U: is your own VOLTAB directory, it takes no other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(parse_letters_file(c.file, "/", error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(DriveLetters, LinesAreAddedAtTheEnd) {
    const std::vector<LetterLine> added{{'E', "/mnt/nas"}};
    EXPECT_EQ(letters_file_with("C=/\n# mine\nD=/home", added),
              "C=/\n# mine\nD=/home\nE=/mnt/nas\n");
    EXPECT_EQ(letters_file_with("C=/\n", added), "C=/\nE=/mnt/nas\n");
    EXPECT_EQ(letters_file_with("", added), "E=/mnt/nas\n");
}

}  // namespace
}  // namespace voltab::host
