#pragma once

#include <string>
#include <vector>

#include "platform/host/screenless_dos.h"

// What the user is told of the notes file where it could not be read: where it was looked
// for, on DOS and on the host, and what to do.
namespace voltab::host {

// Its state in a few words: "exists", "missing", "cannot be opened: path not found".
std::string notes_state(const NotesPlace& place);

// The lines for standard error after an ending without the notes (none when they were read):
// for a missing file one line naming its host path and the template; for any other failure
// the DOS path and the host path it tried, then what to do.
std::vector<std::string> notes_advice(const NotesPlace& place, std::string_view template_path);

}  // namespace voltab::host
