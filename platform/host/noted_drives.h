#pragma once

#include <string>
#include <vector>

#include "platform/doskernel/drive_mapping.h"
#include "platform/host/drive_listing.h"
#include "platform/host/screenless_dos.h"

namespace voltab::host {

// The drives of `statuses` with their notes, read through DOS as the drive report reads them
// (after the drives were asked, so that a dead share among them answers at once), each note
// as the file has it. Where the notes cannot be read they are empty, and `empty_notes` is the
// line that says where they were looked for and why (else it is empty).
std::vector<ListedDrive> noted_drives(ScreenlessDos& dos,
                                      std::vector<doskernel::DriveStatus> statuses,
                                      std::string& empty_notes);

}  // namespace voltab::host
