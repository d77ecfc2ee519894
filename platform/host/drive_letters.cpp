/*
 * Reads the drive letters file, gives the mounts of this run their letters and produces the text
 * to write back. parse_letters_file yields the letter lines and the mounts left out; keep_letters
 * serves those lines first, then hands free letters to the remaining mounts and reports which of
 * them are new. The text functions put such lines into the form the parser reads, with fits_a_line
 * as the test for what survives that round trip.
 */
#include "platform/host/drive_letters.h"

#include <algorithm>
#include <array>
#include <set>

#include "platform/dosbase/dos_path.h"
#include "platform/dosbase/host_names.h"
#include "platform/host/drive_setting.h"
#include "platform/host/settings.h"

namespace voltab::host {

namespace {

constexpr char comment_mark = '#';
constexpr char first_free_letter = 'C';
// '\r' counts as a blank so that lines ending in "\r\n" read the same as those ending in '\n'.
constexpr std::string_view blanks = " \t\r";

// What the file is, at its top. No line of it reads as a letter's line left out.
constexpr std::string_view letters_file_head =
    "# VOLTAB's drive letters: one a line, LETTER=DIRECTORY, the directory a mount point.\n"
    "# Each mount keeps its letter whether it is mounted or not (its drive is not ready while\n"
    "# it is not), and a new mount gets the first letter free, added at the end. Change the\n"
    "# letters to choose; a '#' before a line leaves that mount out. U: is this directory.\n";

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // For " D=/x " the first kept character is at 1 and the last at 4, so the length is 4 + 1 - 1
    // = 4. The result is a view into the caller's text.
    return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

std::string line_fault(int number, std::string_view problem) {
    return "line " + std::to_string(number) + ": " + std::string(problem);
}

// The pointer leads into `visible` and holds just as long as that vector is unchanged; null means
// nothing is mounted there.
const Mount* mounted_at(const std::vector<Mount>& visible, const std::string& directory) {
    auto it = std::find_if(visible.begin(), visible.end(),
                           [&](const Mount& m) { return m.mount_point == directory; });
    return it == visible.end() ? nullptr : &*it;
}

}  // namespace

std::string letters_file_path(const std::string& directory) {
    return dosbase::join_host(directory, std::string(letters_file_name));
}

std::optional<LettersFile> parse_letters_file(std::string_view text, const std::string& directory,
                                              std::string& error) {
    LettersFile out;
    std::array<int, dosbase::drive_count> given_on{};  // the line of each letter, 0 for none
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = trimmed(text.substr(start, end - start));
        // A last line without '\n' ends at text.size(), so `start` lands one past it and the loop
        // stops.
        start = end + 1;
        ++number;
        if (line.empty()) {
            continue;
        }
        std::string problem;
        if (line.front() == comment_mark) {
            // A letter's line put out of use: that mount is left out, never added again.
            line = trimmed(line.substr(1));
            // A comment that holds a ';' or does not parse as an entry is an ordinary remark:
            // `problem` is ignored here and the file stays valid.
            if (line.find(';') == std::string_view::npos) {
                if (auto drive = parse_drive_entry(line, directory, problem)) {
                    out.left_out.push_back(drive->root.path());
                }
            }
            continue;
        }
        // A line may hold several entries. In "D=/a;E=/b", 9 characters long, the first ends at 4
        // and the second runs from 5 to 9; `from` then becomes 10 and the loop ends.
        for (size_t from = 0; from <= line.size();) {
            size_t to = std::min(line.find(';', from), line.size());
            std::string_view entry = trimmed(line.substr(from, to - from));
            from = to + 1;
            if (entry.empty()) {
                continue;
            }
            std::optional<doskernel::DriveMapping> drive =
                parse_drive_entry(entry, directory, problem);
            if (!drive) {
                error = line_fault(number, problem);
                return std::nullopt;
            }
            const char letter = drive->letter;
            if (letter == user_drive_letter) {
                error = line_fault(number, "U: is your own VOLTAB directory, it takes no other");
                return std::nullopt;
            }
            // A letter may appear once in the whole file, on the same line or another. The same
            // directory under two letters is not refused.
            int& first = given_on[size_t(letter - 'A')];
            if (first != 0) {
                error = line_fault(number, std::string("drive ") + letter + " is given on line " +
                                               std::to_string(first) + " already");
                return std::nullopt;
            }
            first = number;
            out.lines.push_back(LetterLine{letter, drive->root.path()});
        }
    }
    return out;
}

KeptLetters keep_letters(const LettersFile& file, const MountDrives& mounts,
                         const std::vector<Mount>& visible) {
    KeptLetters out;
    std::array<bool, dosbase::drive_count> taken{};
    // U: is marked before anything else so that the search for a free letter passes over it.
    taken[size_t(user_drive_letter - 'A')] = true;
    // Directories left out start in the set of known names, so the candidates below skip them just
    // as they skip those with a line.
    std::set<std::string> named(file.left_out.begin(), file.left_out.end());
    for (const LetterLine& line : file.lines) {
        // The letter is taken even when its mount is absent, which keeps a new mount from moving
        // into it.
        taken[size_t(line.letter - 'A')] = true;
        named.insert(line.directory);
        const Mount* mount = mounted_at(visible, line.directory);
        doskernel::DriveMapping drive{line.letter, line.directory};
        mark_from(drive, mount);
        // Without a mount table (no /proc) nothing can be told unmounted; "/" never is.
        drive.unmounted = !mount && !visible.empty() && line.directory != "/";
        out.drives.push_back(std::move(drive));
    }
    // The mount table's own choice, past Z: too, in its order; its letters count for nothing.
    std::vector<doskernel::DriveMapping> candidates = mounts.drives;
    for (const std::string& mount_point : mounts.unlettered) {
        // 'C' is a placeholder here; a candidate gets its real letter in the loop below or ends up
        // unlettered.
        mark_from(candidates.emplace_back(doskernel::DriveMapping{'C', mount_point}),
                  mounted_at(visible, mount_point));
    }
    for (doskernel::DriveMapping& drive : candidates) {
        // The insert both tests and records, so a mount point listed twice among the candidates
        // gets one letter.
        if (!named.insert(drive.root.path()).second) {
            continue;
        }
        // The search starts at index 2. With C, D and U taken it stops at index 4, and 'A' + 4
        // gives 'E'.
        auto free = std::find(taken.begin() + (first_free_letter - 'A'), taken.end(), false);
        if (free == taken.end()) {
            out.unlettered.push_back(drive.root.path());
            continue;
        }
        *free = true;
        drive.letter = char('A' + (free - taken.begin()));
        // A directory the file's syntax can't hold still gets a drive for this run, but no line to
        // be added, so its letter isn't kept.
        if (fits_a_line(drive.root.path())) {
            out.added.push_back(LetterLine{drive.letter, drive.root.path()});
        }
        out.drives.push_back(std::move(drive));
    }
    return out;
}

std::string letters_file_text(const std::vector<LetterLine>& lines) {
    return letters_file_with(letters_file_head, lines);
}

std::string letters_file_with(std::string_view text, const std::vector<LetterLine>& added) {
    std::string out(text);
    // Without this a file whose last line lacks its line end would have the first added line glued
    // to it.
    if (!out.empty() && out.back() != '\n') {
        out += '\n';
    }
    for (const LetterLine& line : added) {
        out += std::string(1, line.letter) + "=" + line.directory + "\n";
    }
    return out;
}

bool fits_a_line(std::string_view directory) {
    // The path must be absolute because the parser takes a relative one from the file's own
    // directory, and it must equal its trimmed form or it would read back as another path.
    return directory.starts_with('/') && directory.find_first_of(";\n\r") == std::string::npos &&
           trimmed(directory) == directory;
}

}  // namespace voltab::host
