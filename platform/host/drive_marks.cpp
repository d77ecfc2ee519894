/*
 * Reduces drive statuses to marks that can be compared from round to round, and writes the short
 * lines about drives. A mark keeps the free space only as a whole percent, so byte counts that
 * move within one percent leave it equal. bar_line works from the marks, while not_ready_line
 * needs the full status, which holds the reason.
 */
#include "platform/host/drive_marks.h"

#include <cstring>

#include "platform/host/drive_listing.h"

namespace voltab::host {

namespace {

constexpr int whole = 100;

}  // namespace

std::optional<int> free_percent(uint64_t free, uint64_t total) {
    if (total == 0) {
        return std::nullopt;
    }
    // The only way to 100: anything less than total rounds down to 99 at most, as 999 of 1000
    // does.
    if (free >= total) {
        return whole;
    }
    // In 128 bits: free * 100 overflows 64 for a filesystem of more than 2^57 bytes.
    return int((unsigned __int128)free * whole / total);
}

std::vector<DriveMark> drive_marks(const std::vector<doskernel::DriveStatus>& statuses) {
    std::vector<DriveMark> out;
    for (const doskernel::DriveStatus& s : statuses) {
        DriveMark m;
        m.letter = s.letter;
        m.directory = s.root.path();
        m.ready = s.ready;
        if (s.ready && s.space_known) {
            m.free_percent = free_percent(s.free_bytes, s.total_bytes);
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string bar_line(const std::vector<DriveMark>& marks) {
    std::string out;
    for (const DriveMark& m : marks) {
        if (!out.empty()) {
            out += ' ';
        }
        out += m.letter;
        out += ':';
        if (!m.ready) {
            out += "DOWN";
        } else if (m.free_percent) {
            out += std::to_string(*m.free_percent) + "%";
        } else {
            out += "ok";
        }
    }
    return out;
}

std::string not_ready_line(const doskernel::DriveStatus& status, const std::string& deadline_text) {
    std::string why;
    // The order matters: the fault number is looked at only once the drive is mounted and has
    // answered, and a fault of 0 has no error text to show.
    if (status.unmounted) {
        why = "not mounted";
    } else if (!status.answered) {
        why = "no answer within " + deadline_text;
    } else {
        why = status.fault != 0 ? std::strerror(status.fault) : "refused";
    }
    return std::string(1, status.letter) + ": " + shown_directory(status.root.path()) +
           ": not ready: " + why;
}

}  // namespace voltab::host
