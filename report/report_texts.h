#pragma once

#include <string_view>

// The drive report's fixed texts, used exactly as they stand.
namespace voltab::report::text {

inline constexpr std::string_view current_mark = "  [CURRENT]";
inline constexpr std::string_view scan_key_line =
    "  SPACE = Pause   F1 = Help   F2 = Drive Space   Arrow >  or ENTER = Select  ";
inline constexpr std::string_view list_key_line =
    " SPACE=Menu   F1=Help   F2=Drive Space   Arrow > or ENTER=Select   F10=Exit  ";
inline constexpr std::string_view pause_mark = "  PAUSE      ";
inline constexpr std::string_view error_word = "Error";
inline constexpr std::string_view error_tail = " returned by the routine!";
inline constexpr std::string_view pointer = ">";

inline constexpr std::string_view progress_line =
    "  ESC to Abort         Drive size analysis is in progress.                   ";
inline constexpr std::string_view space_heading =
    "DRIVE      FREE           TOTAL      -------- DATA FILE INFORMATION --------";
inline constexpr std::string_view totals_mark = " <-------- Totals";
inline constexpr std::string_view space_refused =
    " Drive count greater than page display. Use SPACE selection from Main Menu.  ";
inline constexpr std::string_view press_any_key =
    "                         Press any key to continue                           ";

inline constexpr std::string_view notes_missing = "VOLTAB.DAT file not found.";
inline constexpr std::string_view notes_not_opened = "VOLTAB.DAT cannot be opened: ";
inline constexpr std::string_view notes_not_read = "VOLTAB.DAT cannot be read: ";
// Below the report when the notes' drive is not ready, after notes_not_read and "drive U:" or
// "its drive".
inline constexpr std::string_view notes_stale_tail = " is not ready; the notes are as last read.";

// Shown instead of drive lines when none of C: to Z: answers.
inline constexpr std::string_view no_drive = "No drive from C: to Z: is available.";
// Row 24 when more drives were found than the list has rows for, after their number: one
// drive, or more.
inline constexpr std::string_view more_drive_tail =
    " more drive not listed: select by letter, or use SPACE in the Main Menu.";
inline constexpr std::string_view more_drives_tail =
    " more drives not listed: select by letter, or use SPACE in the Main Menu.";

static_assert(current_mark.size() == 11);
static_assert(scan_key_line.size() == 77);
static_assert(list_key_line.size() == 77);
static_assert(pause_mark.size() == 13);
static_assert(error_word.size() == 5 && error_tail.size() == 25);
static_assert(progress_line.size() == 77);
static_assert(space_heading.size() == 76);
static_assert(totals_mark.size() == 17);
static_assert(space_refused.size() == 77);
static_assert(press_any_key.size() == 77);
static_assert(more_drives_tail.size() + 3 <= 79);  // after " NN", never past column 79
static_assert(notes_not_read.size() + 9 + notes_stale_tail.size() <= 79);

}  // namespace voltab::report::text
