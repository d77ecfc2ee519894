#pragma once

#include <string_view>

// The program's own fixed texts, used exactly as they stand.
namespace voltab::app::text {

inline constexpr std::string_view maker_notice = "(C) VOLTAB developers, LAN edition";  // 34
inline constexpr std::string_view banner =
    " VOLTAB v3.0   (C) VOLTAB developers, LAN edition ";  // 50, on the header's top border
inline constexpr std::string_view title =
    "   Network Drive Utility Program for the LANtastic Network Manager   ";
inline constexpr std::string_view exit_title = " Exit to DOS Request ";
inline constexpr std::string_view exit_question = "Quit (Y/N)  ";
inline constexpr std::string_view user_abort =
    " User Abort!             Press any key to continue                           ";
inline constexpr std::string_view normal_termination =
    "  << Normal Termination - VOLTAB v3.0   Thank you for using this utility! >>";
inline constexpr std::string_view logged_banner = "       Network VOLTAB v3.0";
inline constexpr std::string_view free_space = "   Free space:  ";
inline constexpr std::string_view total_space = "   Total space: ";
inline constexpr std::string_view no_interpreter =
    " The command interpreter could not be started.     Press any key to continue ";
inline constexpr std::string_view memory_not_back =
    " The program's memory could not be taken back.     Press any key to continue ";

static_assert(maker_notice.size() == 34);
static_assert(banner.size() == 50);
static_assert(title.size() == 69);
static_assert(exit_title.size() == 21);
static_assert(exit_question.size() == 12);
static_assert(user_abort.size() == 77);
static_assert(normal_termination.size() == 76);
static_assert(logged_banner.size() == 26);
static_assert(free_space.size() == 16 && total_space.size() == 16);
static_assert(no_interpreter.size() == 77 && memory_not_back.size() == 77);

}  // namespace voltab::app::text
