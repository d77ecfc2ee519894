#pragma once

#include <cstdint>
#include <string>

#include "core/place.h"
#include "core/report_state.h"
#include "core/system.h"
#include "report/notes_reader.h"

namespace voltab::report {

// The report's tables, which live in the system's state.
using core::ReportState;

// Rows of the report.
inline constexpr int current_line_row = 4;
inline constexpr int first_list_row = 5;
inline constexpr int last_usable_row = 23;  // a line end here moves to row 24, never scrolls
inline constexpr int overflow_row = 24;
inline constexpr int key_line_row = 25;
inline constexpr int note_column = 38;
inline constexpr int space_refusal_row = 22;  // last_list_row beyond this: F2 is refused

// Reads the description file into drive_notes. `notes_error` keeps a failure's DOS error
// code (0 after a load that worked).
// - read: the notes are the file's.
// - stale: its drive does not answer now (the call failed through int 24h, and DOS 59h's class
//   says it should go away: a share out of reach): drive_notes stay as last read in this run,
//   and the report goes on and says so.
// - failed: the message is printed at the cursor; the caller goes to the final exit.
enum class NotesLoad { read, stale, failed };
NotesLoad load_drive_notes(core::System& sys);
// Below the report's last line where a row is left: the notes are as last read.
void tell_notes_stale(core::System& sys, int row);
// A DOS error code in words, as the notes file's failure names it ("path not found").
std::string dos_error_reason(uint16_t code);

enum class DriveErrorOutcome { go_on, fatal };

// Codes 2, 12 and 271 leave the drive out, whichever step met them (the scan, the analysis or
// a drive change: each caller knows what that means for its own step); any other code is
// reported in light red at the cursor (the caller then goes to the final exit).
DriveErrorOutcome handle_drive_error(core::System& sys, int error);

// The report from its start (closes the menu window) and from the notes (after a drive
// change).
core::Place run_drive_report(core::System& sys);
core::Place run_drive_report_from_notes(core::System& sys);

// Scans C: to Z:; in the list variant prints a line per available drive. Returns false after
// a fatal drive error.
bool drive_scan(core::System& sys, bool list_variant);
// A Space during the scan holds it until the next key.
void pause_scan(core::System& sys);

// The drive list's key loop, its pointer and the drive change.
core::Place drive_key_loop(core::System& sys);
void draw_pointer(core::System& sys);
void erase_pointer(core::System& sys);
core::Place select_drive(core::System& sys, int drive);

// The space analysis: F2 from the list, the analysis itself and its closing prompt.
core::Place start_space_from_list(core::System& sys);
core::Place analyse_drive_space(core::System& sys);
core::Place end_space_report(core::System& sys);

// The drive's space from DOS function 36h.
struct DriveSpace {
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
};
// Free and total bytes from the four 16-bit values, formed exactly.
DriveSpace space_from_clusters(uint16_t sectors_per_cluster, uint16_t free_clusters,
                               uint16_t bytes_per_sector, uint16_t total_clusters);
// A running total of the analysis: the sum rounded to single precision at each addition.
float add_to_total(float total, uint64_t bytes);
// DOS's free-space call (int 21h, 36h) for drive d (0 = the current drive) through
// call_interrupt; `error` is its error result, the space the product of its four values.
DriveSpace ask_drive_space(pc::Pc& pc, int drive, int16_t& error);

}  // namespace voltab::report
