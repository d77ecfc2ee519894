#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/program_data.h"

namespace voltab::core {

// The drive report's tables; they live for the whole run.
struct ReportState {
    DriveTable drive_notes;
    DriveTable drive_paths;  // kept across scans, never cleared
    std::array<int, last_drive - first_listed_drive + 1> drive_list{};  // by the latest scan
    int drive_count = 0;    // entries used in drive_list
    int last_list_row = 4;  // 4 + drive_count
    int pointer_row = 5;

    // Where the list's lines stand on the screen. Normally entry k is on row 4 + k; a line
    // that takes more than one row moves the later ones down, and entries whose lines would
    // not fit above row 24 are not shown (they can still be chosen by letter).
    std::array<int, last_drive - first_listed_drive + 1> entry_rows{};  // of drive_list[i]
    int shown_count = 0;     // entries with a line on the screen
    int pointer_entry = 0;   // index into drive_list of the entry under the pointer
    int report_end_row = 4;  // the row below the report's last line

    // The DOS error with which the notes file could not be opened or read the last time;
    // 0 once it was read. The host tells the user where it looked after the ending.
    uint16_t notes_error = 0;
    // The notes' drive was not ready at the report's start: the notes are as last read.
    bool notes_stale = false;
};

}  // namespace voltab::core
