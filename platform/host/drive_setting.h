#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doskernel/dos_kernel.h"

// The settings of the drive table and the drive deadline.
namespace voltab::host {

inline constexpr std::string_view drives_variable = "VOLTAB_DRIVES";
inline constexpr std::string_view timeout_variable = "VOLTAB_DRIVE_TIMEOUT";

// "C=/srv/c;N=/mnt/nas": relative directories are taken from `host_cwd`. On a fault: nothing,
// and `error` is the refusal's one line.
std::optional<std::vector<doskernel::DriveMapping>> parse_drives_setting(
    std::string_view text, const std::string& host_cwd, std::string& error);
// One entry of it, "N=/mnt/nas"; on a fault nothing, and `problem` says what is wrong with it.
std::optional<doskernel::DriveMapping> parse_drive_entry(std::string_view entry,
                                                         const std::string& host_cwd,
                                                         std::string& problem);
// Seconds, a positive decimal number ("2", "0.5").
std::optional<std::chrono::milliseconds> parse_drive_timeout(std::string_view text,
                                                             std::string& error);

}  // namespace voltab::host
