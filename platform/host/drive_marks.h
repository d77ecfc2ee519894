#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/doskernel/drive_mapping.h"

// What --watch tells of each drive at a round, whether that changed since the last one it
// printed, and the short line for a status bar.
namespace voltab::host {

// A drive as a status bar shows it: its letter and directory, ready or not, and its free space
// in whole percent of its size (nothing where the space is not known).
struct DriveMark {
    char letter = 'C';
    std::string directory;
    bool ready = false;
    std::optional<int> free_percent;
    friend bool operator==(const DriveMark&, const DriveMark&) = default;
};

// `free` of `total` bytes in whole percent, rounded down (so that it changes where the space
// crosses a whole percent); nothing for a size of 0.
std::optional<int> free_percent(uint64_t free, uint64_t total);

std::vector<DriveMark> drive_marks(const std::vector<doskernel::DriveStatus>& statuses);

// The line for a bar: each drive as its letter, ':' and its free space in whole percent
// ("N:62%"), "ok" where it is ready but its space did not come ("N:ok"), or "DOWN" where it
// is not ready ("Q:DOWN"), a blank between them.
std::string bar_line(const std::vector<DriveMark>& marks);

// A drive that is not ready, and why, in one line: "N: /mnt/nas: not ready: " and "not
// mounted", "no answer within 2 s" (the deadline `deadline_text`) or the error the share
// answered ("Input/output error"); the directory as shown_directory shows it.
std::string not_ready_line(const doskernel::DriveStatus& status, const std::string& deadline_text);

}  // namespace voltab::host
