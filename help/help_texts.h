#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/colours.h"

// The fixed texts and geometry of the two help windows.
namespace voltab::help {

// A line of a help window at a row offset from its top border.
struct HelpLine {
    int16_t row_offset;
    std::string_view text;
};

// The window's place and size (top, left, height, width).
struct HelpGeometry {
    int16_t top;
    int16_t left;
    int16_t height;
    int16_t width;
};

inline constexpr int16_t help_foreground = colour::yellow;
inline constexpr int16_t help_background = colour::magenta;
inline constexpr int16_t help_column_offset = 2;
inline constexpr std::size_t help_line_length = 62;

inline constexpr std::string_view help_prompt = " Press any key to continue ";

inline constexpr HelpGeometry level_1_window{6, 13, 18, 65};
inline constexpr std::string_view level_1_title = " Help Level 1 Request Invoked ";
inline constexpr int16_t level_1_prompt_row = 17;
inline constexpr std::array<HelpLine, 9> level_1_lines{{
    {2, "DRVS  displays the drives and their current default directory "},
    {3, "      which are currently available for your use.             "},
    {5, "SPACE displays the drives and their amount of Free Space as   "},
    {6, "      well as the Total Space for each. Also, the sum of both "},
    {7, "      Free Space and Total Space for all drives are shown.    "},
    {9, "QDOSN invokes DOS shell to QDOS Network Manager file utility. "},
    {11, "EDIT  invokes DOS shell to EDit the VOLTAB.DAT file data.     "},
    {13, "NET   invokes DOS shell to run LANtastic's NET utility.       "},
    {15, "MgrNT invokes DOS shell to run LANtastic's MGR_NET utility.   "},
}};

inline constexpr HelpGeometry level_2_window{5, 7, 17, 66};
inline constexpr std::string_view level_2_title = " Help Level 2 Request Invoked ";
inline constexpr int16_t level_2_prompt_row = 16;
inline constexpr std::array<HelpLine, 9> level_2_lines{{
    {2, "F1     Displays this help screen. (Help Level 2)              "},
    {4, "F2     Displays the drives and their amount of Free Space as  "},
    {5, "       well as the Total Space for each. Also, the sum of both"},
    {6, "       Free Space and Total Space for all drives are shown.   "},
    {8, "F10    Terminates to DOS logged to the selected drive. The    "},
    {9, "       space statistics for the selected drive are displayed. "},
    {11, "       Use the Arrow Up/Dn and PgUp/PgDn keys to point.       "},
    {12, "       Use the Arrow Right or ENTER key to actually select.   "},
    {14, "SPACE returns you to the Main Menu.                           "},
}};

}  // namespace voltab::help
