#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/doskernel/dos_kernel.h"

// `voltab --list`: one line a mapped drive, for a person or as JSON for a script.
namespace voltab::host {

struct ListedDrive {
    doskernel::DriveStatus status;
    std::string note;  // the note's text (without its colour digit), as the notes file has it
    bool note_in_utf8 = false;  // the notes file is UTF-8, not the PC's character set (CP437)
};

// Whether notes read as they are come from a UTF-8 file: all of them together are UTF-8, and
// beyond ASCII (as the screen takes a notes file to be UTF-8).
bool notes_in_utf8(const std::vector<std::string_view>& notes);

// Aligned columns under a heading: drive, host directory, state, free and total bytes, note.
// A drive that is not ready, or whose space did not come in time, shows "-" for its bytes.
// A directory's control bytes and bytes that are not UTF-8 show as \xNN; a note shows as its
// user wrote it, in UTF-8: from a UTF-8 file as it is, from a CP437 one as the screen shows it.
std::string list_text(const std::vector<ListedDrive>& drives);

// A JSON array of objects {"drive", "directory", "ready", "free_bytes", "total_bytes",
// "note"}, one a line; the bytes are null where they are not known, and a directory's bytes
// that are not UTF-8 are the escapes of json_string.
std::string list_json(const std::vector<ListedDrive>& drives);
// One drive's object of that array, on one line.
std::string drive_json(const ListedDrive& drive);

// A JSON string of `text`. JSON holds only text: a byte that is not UTF-8 is written as the
// escape of U+DC80..U+DCFF for it (the "surrogateescape" of PEP 383), so a script gets the
// directory back byte for byte (Python: .encode("utf-8", "surrogateescape")).
std::string json_string(std::string_view text);

// A host directory as it may stand on a terminal: no control byte gets there as itself, nor
// a byte that is not UTF-8; those show as \xNN.
std::string shown_directory(std::string_view path);

}  // namespace voltab::host
