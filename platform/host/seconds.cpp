#include "platform/host/seconds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace voltab::host {

namespace {

// Digits of a number's part: more would overflow nothing, but say nothing a user means.
constexpr size_t max_whole_digits = 6;

bool all_digits(std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text, double max_seconds) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction) ||
        whole.size() > max_whole_digits) {
        return std::nullopt;
    }
    double seconds = 0;
    for (char c : whole) {
        seconds = seconds * 10 + (c - '0');
    }
    double scale = 0.1;
    for (char c : fraction) {
        seconds += (c - '0') * scale;
        scale /= 10;
    }
    if (seconds <= 0 || seconds > max_seconds) {
        return std::nullopt;
    }
    const auto ms = std::chrono::milliseconds(int64_t(std::ceil(seconds * 1000 - 1e-6)));
    return std::max(ms, std::chrono::milliseconds(1));
}

std::string seconds_number(std::chrono::milliseconds duration) {
    const int64_t ms = duration.count();
    std::string out = std::to_string(ms / 1000);
    if (int64_t rest = ms % 1000; rest != 0) {
        std::string digits = std::to_string(rest);
        digits.insert(0, 3 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        out += "." + digits;
    }
    return out;
}

std::string seconds_text(std::chrono::milliseconds duration) {
    return seconds_number(duration) + " s";
}

}  // namespace voltab::host
