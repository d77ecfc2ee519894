/*
 * Checks the notes file made for a machine's drives. note_of turns one NotedDrive into one line of
 * the file, and first_notes_file puts such lines on their drives' letters among the template's 26
 * lines. What they write is read back with report::read_notes, so the quoting, the replaced
 * characters and the length limit have to suit that reader. The last test needs the template from
 * the source tree.
 */
#include "platform/host/first_notes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/dosbase/utf8_text.h"
#include "report/notes_reader.h"
#include "tests/support/read_text.h"

namespace voltab::host {
namespace {

// Without a mount point the directory is itself the mount's root; with one, the directory lies
// somewhere inside the mount, which note_of words differently.
NotedDrive on(char letter, std::string directory, std::string type, std::string source,
              std::string mount_point = {}) {
    if (mount_point.empty()) {
        mount_point = directory;
    }
    return NotedDrive{letter, std::move(directory),
                      Mount{"0:1", std::move(mount_point), std::move(type), std::move(source)},
                      false};
}

TEST(FirstNotes, EachDriveSaysWhatItIs) {
    struct Case {
        NotedDrive drive;
        std::string note;
    };
    // The leading digit follows the kind of drive: 3 for a disk or an unknown mount, 6 for tmpfs,
    // 1 for network and FUSE mounts, 7 for the user's own directory. A network mount is named by
    // its source first, unless the drive is a directory deeper in it (H:) or the source is empty
    // (I:). A comma puts the whole note in quotes, so quotes inside become single ones. A control
    // or a byte that is not UTF-8 becomes one "?", and so does the two-byte C1 control.
    const Case cases[] = {
        {on('C', "/", "ext4", "/dev/sda2"), "3/ (ext4)"},
        {on('D', "/home", "btrfs", "/dev/sda3"), "3/home (btrfs)"},
        {on('E', "/tmp", "tmpfs", "tmpfs"), "6/tmp (tmpfs)"},
        {on('F', "/mnt/projects", "cifs", "//fs/projects"),
         "1//fs/projects (cifs) on /mnt/projects"},
        {on('G', "/mnt/nas", "fuse.sshfs", "alice@nas:/srv"),
         "1alice@nas:/srv (sshfs) on /mnt/nas"},
        {on('H', "/mnt/nas/deep", "nfs4", "nas:/export", "/mnt/nas"),
         "1/mnt/nas/deep on nas:/export (nfs4)"},
        {on('I', "/mnt/x", "fuse", ""), "1/mnt/x (fuse)"},
        {NotedDrive{'U', "/home/u/.config/voltab", std::nullopt, true},
         "7Your own VOLTAB directory (these notes)"},
        {NotedDrive{'K', "/srv/k", std::nullopt, false}, "3/srv/k"},
        // What a field cannot hold as it is.
        {on('L', "/media/u/Disk, backups", "vfat", "/dev/sdb1"),
         "\"3/media/u/Disk, backups (vfat)\""},
        {on('M', "/mnt/\"q\"", "ext4", "/dev/sdc"), "3/mnt/'q' (ext4)"},
        {on('N', "/mnt/a\tb\nc\x1a", "ext4", "/dev/sdc"), "3/mnt/a?b?c? (ext4)"},
        {on('O', "/mnt/caf\xe9", "ext4", "/dev/sdc"), "3/mnt/caf? (ext4)"},  // not UTF-8
        {on('P', "/media/u/Cl\xc3\xa9 \xe2\x82\xac", "exfat", "/dev/sdd1"),
         "3/media/u/Cl\xc3\xa9 \xe2\x82\xac (exfat)"},
        {on('Q', "/mnt/\xc2\x85", "ext4", "/dev/sdc"), "3/mnt/? (ext4)"},  // a C1 control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive.letter);
        EXPECT_EQ(note_of(c.drive), c.note);
    }
}

// However long the mount point, the note is one field: 255 characters as DOS reads them.
TEST(FirstNotes, ALongNoteFitsItsField) {
    // The loop adds 66 pieces of 6 bytes to the first 4, which makes 400 bytes but 268 characters:
    // too long for the field even before the digit and the type are added.
    std::string deep = "/mnt";
    while (deep.size() < 400) {
        deep += "/\xc3\xa9t\xc3\xa9";  // two bytes a character in UTF-8, one in CP437
    }
    const std::string note = note_of(on('D', deep, "ext4", "/dev/sdb"));
    // The cut must fall between characters; half of a two-byte letter at the end would fail here.
    EXPECT_TRUE(dosbase::is_utf8(note));
    const std::string as_dos = dosbase::cp437_of_utf8(note).value_or(note);
    // Equality, not "at most": the limit counts CP437 characters, so a cut made by UTF-8 bytes
    // would leave the note too short.
    EXPECT_EQ(as_dos.size(), report::note_length_limit);
    const auto read = report::read_notes(as_dos + "\n");
    EXPECT_EQ(read[1], as_dos);
    // Nothing of the long note may spill over into the next drive's field.
    EXPECT_EQ(read[2], "");
}

// Drops the carriage return of a DOS line end, so the template and the made file compare by their
// text whichever line ends each has.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}

// A: and B: and the unused letters as the template has them; each drive's note on its letter,
// as the notes reader reads the file back.
TEST(FirstNotes, TheFileIsTheTemplatesWithThisMachinesDrives) {
    const std::vector<std::string> templ =
        lines_of(test::read_text(VOLTAB_SOURCE_DIR "/examples/c/UTIL/VOLTAB.DAT"));
    // Stops the test here, because the loop below indexes both files by letter up to 25.
    ASSERT_EQ(templ.size(), 26u);

    // D: has a comma in its directory, to take a quoted note through the file and back.
    const std::vector<NotedDrive> drives{
        on('C', "/", "ext4", "/dev/sda2"),
        on('D', "/mnt/projects, old", "cifs", "//fs/projects"),
        on('E', "/tmp", "tmpfs", "tmpfs"),
        NotedDrive{'U', "/home/u/.config/voltab", std::nullopt, true},
    };
    const std::string file = first_notes_file(drives);
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(file.find('\r'), std::string::npos);  // a Linux editor's line ends
    EXPECT_EQ(lines[0], templ[0]);
    EXPECT_EQ(lines[1], templ[1]);
    for (size_t i = 0; i < 26; ++i) {
        const char letter = char('A' + i);
        SCOPED_TRACE(letter);
        // Past the digit, a template line that is just "Network drive X:" must come through
        // unchanged. U: is left out because the user's own directory takes its line. The template
        // must not have such a text at C:, D: or E:, whose lines are replaced.
        if (templ[i].substr(1) == std::string("Network drive ") + letter + ":" && letter != 'U') {
            EXPECT_EQ(lines[i], templ[i]);
        }
    }
    EXPECT_EQ(lines[5], "1Network drive F:");  // unused here, used in the template

    const auto notes = report::read_notes(file);
    for (const NotedDrive& d : drives) {
        std::string expected = note_of(d);
        // The reader gives a quoted field without its quotes, so they are taken off the expected
        // note too.
        if (expected.front() == '"') {
            expected = expected.substr(1, expected.size() - 2);
        }
        // The reader's notes count from 1 for A:, so C: is at 3 and Z: at 26, one more than the
        // index in lines.
        EXPECT_EQ(notes[size_t(d.letter - 'A' + 1)], expected) << d.letter;
    }
    EXPECT_EQ(notes[26], "6Network drive Z:");
}

}  // namespace
}  // namespace voltab::host
