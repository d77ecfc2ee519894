/*
 * Turns the text of a DOS path into components counted from the drive's root, and such components
 * back into upper-case DOS text. A caller first takes the drive off with split_drive, then hands
 * the rest to normalize_dos_path together with the current directory. Everything works on text
 * alone and folds only ASCII letters, so the host's locale and file system play no part.
 */
#include "platform/dosbase/dos_path.h"

#include <algorithm>

namespace voltab::dosbase {

namespace {

constexpr std::string_view refused_in_names = "\"*:<>?|";

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool acceptable_name(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 ||
               refused_in_names.find(c) != std::string_view::npos;
    });
}

}  // namespace

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_upper(c);
    }
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

std::optional<DrivePrefix> split_drive(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return DrivePrefix{std::nullopt, text};
    }
    // Only a colon at index 1 has a drive letter before it; any other position yields '\0' and is
    // refused. "c:NOTES" gives drive 2 and the rest "NOTES".
    char letter = ascii_upper(colon == 1 ? text[0] : '\0');
    if (letter < 'A' || letter > 'Z') {
        return std::nullopt;
    }
    return DrivePrefix{uint8_t(letter - 'A'), text.substr(2)};
}

std::optional<DosPath> normalize_dos_path(std::string_view rest, const DosPath& current) {
    DosPath path;
    if (rest.empty() || !is_separator(rest.front())) {
        path = current;
    }
    size_t start = 0;
    // The bound includes rest.size(), where substr still yields an empty part; setting start to
    // end + 1 then ends the loop.
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        std::string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!path.empty()) {
                path.pop_back();
            }
            continue;
        }
        // "." and ".." are handled above, so this refuses longer runs of dots such as "...".
        if (!acceptable_name(part) || part.find_first_not_of('.') == std::string_view::npos) {
            return std::nullopt;
        }
        path.emplace_back(part);
    }
    // Measured after ".." is resolved, so a long detour passes when its result is short.
    if (dos_string(path).size() > max_path_length) {
        return std::nullopt;
    }
    return path;
}

std::string dos_string(const DosPath& path) {
    std::string out;
    for (const std::string& part : path) {
        if (!out.empty()) {
            out += '\\';
        }
        out += ascii_upper(part);
    }
    return out;
}

bool dos_expressible_name(std::string_view name) {
    return !name.empty() && acceptable_name(name) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x7F; }) &&
           name.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace voltab::dosbase
