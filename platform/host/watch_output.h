#pragma once

#include <string>
#include <vector>

#include "platform/host/drive_listing.h"
#include "platform/host/drive_marks.h"

// What --watch prints at a round whose drives changed: the bar's line, or one JSON object on a
// line of its own.
namespace voltab::host {

// bar_line's line of the drives, ended.
std::string watch_line(const std::vector<DriveMark>& marks);

// {"text": the bar's line, "class": "ok" where every drive is ready, else "down", "tooltip":
// a line for each drive ("N: /mnt/nas: 62% free", or not_ready_line's), "drives": --list
// --json's objects, "unlettered": the mounts without a letter (past Z:)}, ended. A status bar
// that reads objects of "text", "tooltip" and "class" (waybar) shows it as it is. `marks` are
// the drives' own, in their order (drive_marks of their statuses).
std::string watch_json(const std::vector<ListedDrive>& drives, const std::vector<DriveMark>& marks,
                       const std::vector<std::string>& unlettered,
                       const std::string& deadline_text);

}  // namespace voltab::host
