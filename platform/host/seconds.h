#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Seconds as a user writes them (VOLTAB_DRIVE_TIMEOUT, --interval) and as the program tells
// them.
namespace voltab::host {

// A positive decimal number of seconds ("2", "0.5", ".25"), at most `max_seconds`, in whole
// milliseconds rounded up (at least 1); nothing for anything else.
std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text, double max_seconds);

// "2", "1.5", "0.25": the shortest decimal of whole milliseconds, in seconds.
std::string seconds_number(std::chrono::milliseconds duration);
// "2 s", "1.5 s", "0.25 s": seconds_number's with its unit.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace voltab::host
