// The texts of plain numbers and of the number pictures.

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/console/console.h"

namespace voltab::console {

namespace {

constexpr int eleven_width = 11;
constexpr int fifteen_width = 15;
constexpr char overflow_mark = '%';
constexpr size_t digits_per_group = 3;

// The digits of a whole, finite, non-negative value.
std::string plain_digits(double whole) {
    // A double's integer part has at most 309 digits.
    char digits[320];
    int length = std::snprintf(digits, sizeof digits, "%.0f", whole);
    return std::string(digits, size_t(length));
}

}  // namespace

std::string Console::grouped(std::string_view digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % digits_per_group == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

std::string Console::number_text(int64_t value) {
    std::string digits = std::to_string(value);
    return (value < 0 ? digits : " " + digits) + " ";
}

int Console::picture_width(Picture picture) {
    return picture == Picture::eleven ? eleven_width : fifteen_width;
}

std::string Console::picture_text(double value, Picture picture) {
    if (std::isnan(value)) {
        return std::string(1, overflow_mark) + "NAN";
    }
    if (std::isinf(value)) {
        return std::string(1, overflow_mark) + (value < 0 ? "-INF" : "INF");
    }
    double whole = std::round(value);  // half away from zero
    std::string sign = whole < 0 ? "-" : "";
    std::string text = sign + grouped(plain_digits(std::fabs(whole)));
    size_t width = size_t(picture_width(picture));
    if (text.size() > width) {
        text = overflow_mark + sign + plain_digits(std::fabs(whole));
    }
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace voltab::console
