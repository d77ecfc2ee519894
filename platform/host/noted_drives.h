#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dosbase/dos_path.h"
#include "platform/doskernel/drive_mapping.h"
#include "platform/host/drive_listing.h"
#include "platform/host/screenless_dos.h"

namespace voltab::host {

// Each drive's note by its letter ('A' first), as the notes file has it (without its colour
// digit), and whether that file is UTF-8.
struct DriveNotes {
    std::array<std::string, dosbase::drive_count> notes{};
    bool utf8 = false;
};

// The notes, read through DOS as the drive report reads them (after the drives were asked, so
// that a dead share among them answers at once). Where they cannot be read they are empty, and
// `empty_notes` is the line that says where they were looked for and why (else it is empty).
DriveNotes read_drive_notes(ScreenlessDos& dos, std::string& empty_notes);

// The drives of `statuses`, each with its note of `notes`.
std::vector<ListedDrive> listed_with_notes(std::vector<doskernel::DriveStatus> statuses,
                                           const DriveNotes& notes);

// The drives of `statuses` with the notes read_drive_notes reads.
std::vector<ListedDrive> noted_drives(ScreenlessDos& dos,
                                      std::vector<doskernel::DriveStatus> statuses,
                                      std::string& empty_notes);

}  // namespace voltab::host
