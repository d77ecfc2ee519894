#pragma once

#include <string>
#include <vector>

#include "platform/doskernel/dos_kernel.h"

// `voltab --list`: one line a mapped drive, for a person or as JSON for a script.
namespace voltab::host {

struct ListedDrive {
    doskernel::DriveStatus status;
    std::string note;  // the note's text (without its colour digit), in the PC's character set
};

// Aligned columns under a heading: drive, host directory, state, free and total bytes, note.
// A drive that is not ready, or whose space did not come in time, shows "-" for its bytes.
// A directory's control bytes and bytes that are not UTF-8 show as \xNN; a note shows as on
// the screen, in UTF-8.
std::string list_text(const std::vector<ListedDrive>& drives);

// A JSON array of objects {"drive", "directory", "ready", "free_bytes", "total_bytes",
// "note"}; the bytes are null where they are not known, and a directory's bytes that are not
// UTF-8 are U+FFFD.
std::string list_json(const std::vector<ListedDrive>& drives);

}  // namespace voltab::host
