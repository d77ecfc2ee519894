#pragma once

#include <array>
#include <string>

namespace voltab::report {

// The drive report's tables; they live for the whole run.
struct ReportState {
    std::array<std::string, 27> drive_notes;  // 1 = A: .. 26 = Z:; entry 0 unused
    std::array<std::string, 27> drive_paths;  // kept across scans, never cleared
    std::array<int, 24> drive_list{};         // drive numbers found by the latest scan
    int drive_count = 0;                      // entries used in drive_list
    int last_list_row = 4;                    // 4 + drive_count
    int pointer_row = 5;
};

}  // namespace voltab::report
