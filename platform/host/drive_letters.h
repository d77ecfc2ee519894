#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doskernel/drive_mapping.h"
#include "platform/host/mount_table.h"

// The drive letters file in the user's own VOLTAB directory: the letters of the mount table's
// drives kept from run to run, so that a share keeps its letter (and the note of that letter)
// whatever is mounted before it or whether it is mounted at all. The program writes it at the
// first run and adds each new mount to it; the user edits it to choose.
namespace voltab::host {

inline constexpr std::string_view letters_file_name = "drive-letters";
// A file larger than this is none the program wrote or a person keeps: it is not read.
inline constexpr uint32_t letters_file_limit = 64 * 1024;

// The drive letters file of the user's own VOLTAB directory `directory`.
std::string letters_file_path(const std::string& directory);

// A letter and the mount point it stands for.
struct LetterLine {
    char letter = 'C';
    std::string directory;
    friend bool operator==(const LetterLine&, const LetterLine&) = default;
};

// What the file holds: a letter a line as VOLTAB_DRIVES writes them ("D=/mnt/projects"),
// blank lines, and comments from a '#' at the start of a line; a comment that is such a line
// ("# E=/mnt/backup") names a mount left out on purpose.
struct LettersFile {
    std::vector<LetterLine> lines;
    std::vector<std::string> left_out;
};

// The file's text, its relative directories taken from `directory` (the file's own). On a
// fault: nothing, and `error` names the line and what is wrong with it.
std::optional<LettersFile> parse_letters_file(std::string_view text, const std::string& directory,
                                              std::string& error);

// The drives of a run with the file: each letter it names, not ready where its mount point is
// not mounted now (as far as `visible`, the mount table's mounts, tells: none tells nothing); then
// each mount of the mount table's (`mounts`, whose own letters do not count) that the file neither
// names nor leaves out, with the first letter free from C: on, U: passed over, to be added to the
// file; and the mounts no letter is left for.
struct KeptLetters {
    std::vector<doskernel::DriveMapping> drives;
    std::vector<LetterLine> added;
    std::vector<std::string> unlettered;
};
KeptLetters keep_letters(const LettersFile& file, const MountDrives& mounts,
                         const std::vector<Mount>& visible);

// A new file of `lines`, after the comments that say what it is.
std::string letters_file_text(const std::vector<LetterLine>& lines);
// The file `text` with the lines `added` after it.
std::string letters_file_with(std::string_view text, const std::vector<LetterLine>& added);
// Whether a directory can be written as a line of the file (the syntax has no ';', no line
// end, and blanks at either end of a line are not read).
bool fits_a_line(std::string_view directory);

}  // namespace voltab::host
