/*
 * Formats one round's drives as a plain bar line or as a JSON object; both end with a newline,
 * which separates one round from the next in the stream.
 */
#include "platform/host/watch_output.h"

#include <algorithm>

namespace voltab::host {

namespace {

std::string tooltip_line(const ListedDrive& d, const DriveMark& mark,
                         const std::string& deadline_text) {
    if (!mark.ready) {
        return not_ready_line(d.status, deadline_text);
    }
    const std::string where =
        std::string(1, mark.letter) + ": " + shown_directory(mark.directory) + ": ";
    // A ready drive without a known percentage says "ready" in its place.
    return where + (mark.free_percent ? std::to_string(*mark.free_percent) + "% free" : "ready");
}

}  // namespace

std::string watch_line(const std::vector<DriveMark>& marks) {
    return bar_line(marks) + "\n";
}

// Drives and marks are paired by index, so marks needs at least as many entries as drives.
std::string watch_json(const std::vector<ListedDrive>& drives, const std::vector<DriveMark>& marks,
                       const std::vector<std::string>& unlettered,
                       const std::string& deadline_text) {
    std::string tooltip;
    for (size_t i = 0; i < drives.size(); ++i) {
        tooltip += (i == 0 ? "" : "\n") + tooltip_line(drives[i], marks[i], deadline_text);
    }
    // With no drives at all this is true and the class is "ok"; mounts without a letter do not
    // change it either.
    const bool all_ready =
        std::all_of(marks.begin(), marks.end(), [](const DriveMark& m) { return m.ready; });
    std::string out = "{\"text\": " + json_string(bar_line(marks));
    out += std::string(", \"class\": \"") + (all_ready ? "ok" : "down") + "\"";
    out += ", \"tooltip\": " + json_string(tooltip);
    out += ", \"drives\": [";
    for (size_t i = 0; i < drives.size(); ++i) {
        out += (i == 0 ? "" : ", ") + drive_json(drives[i]);
    }
    out += "], \"unlettered\": [";
    for (size_t i = 0; i < unlettered.size(); ++i) {
        out += (i == 0 ? "" : ", ") + json_string(unlettered[i]);
    }
    return out + "]}\n";
}

}  // namespace voltab::host
