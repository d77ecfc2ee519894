#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/mount_table.h"

// The notes file a first run writes for the machine it runs on: a note for each drive that says
// what the drive is, in UTF-8 as the user's own editor writes (the screen reads it in CP437).
namespace voltab::host {

// A drive of the table, for its note.
struct NotedDrive {
    char letter = 'C';
    std::string directory;
    std::optional<Mount> mount;  // the mount that holds it; none known
    bool own = false;            // the user's own VOLTAB directory (U:), where the notes are
};

// A drive's note, its colour digit first: its mount point and filesystem type ("3/home
// (ext4)"), a share's source before them ("1//fs/projects (cifs) on /mnt/projects"), yellow
// for a tmpfs (temporary files), bright white for the user's own directory. It fits the notes
// file's field: in double quotes where it has a comma, without a double quote, a control or a
// byte that is no UTF-8, and no longer than a field.
std::string note_of(const NotedDrive& drive);

// The 26 lines of a new notes file: A: and B: as the template has them, the note of each of
// `drives`, and the other letters as the template has those it leaves unused, each line
// ended by a line feed.
std::string first_notes_file(const std::vector<NotedDrive>& drives);

}  // namespace voltab::host
