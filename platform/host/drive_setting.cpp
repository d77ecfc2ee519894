#include "platform/host/drive_setting.h"

#include <array>
#include <filesystem>

#include "platform/host/seconds.h"
#include "platform/host/setting_errors.h"

namespace voltab::host {

namespace {

using doskernel::DriveMapping;

constexpr std::string_view drives_accepted =
    "expected LETTER=DIRECTORY entries separated by ';', each letter A-Z once, e.g. "
    "C=/srv/c;N=/mnt/nas";
constexpr std::string_view timeout_accepted =
    "expected a positive number of seconds up to 86400, fractions allowed, e.g. 2 or 0.5";
constexpr double max_timeout_seconds = 86400;

std::string drives_error(std::string_view what) {
    return refusal(drives_variable, what, drives_accepted);
}

}  // namespace

std::optional<DriveMapping> parse_drive_entry(std::string_view entry, const std::string& host_cwd,
                                              std::string& problem) {
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
        problem = "entry " + quoted(entry) + " has no '='";
        return std::nullopt;
    }
    std::string_view letter_text = entry.substr(0, eq);
    char letter = letter_text.size() == 1 ? dosbase::ascii_upper(letter_text[0]) : '\0';
    if (letter < 'A' || letter > 'Z') {
        problem = quoted(letter_text) + " is not a drive letter";
        return std::nullopt;
    }
    std::string_view directory = entry.substr(eq + 1);
    if (directory.empty()) {
        problem = std::string("drive ") + letter + " has an empty directory";
        return std::nullopt;
    }
    std::filesystem::path host(directory);
    if (host.is_relative()) {
        host = std::filesystem::path(host_cwd) / host;
    }
    std::string normal;
    for (char c : host.lexically_normal().string()) {
        if (c != '/' || normal.empty() || normal.back() != '/') {
            normal += c;
        }
    }
    if (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return DriveMapping{letter, normal};
}

std::optional<std::vector<DriveMapping>> parse_drives_setting(std::string_view text,
                                                              const std::string& host_cwd,
                                                              std::string& error) {
    std::vector<DriveMapping> drives;
    std::array<bool, dosbase::drive_count> seen{};
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) {
            continue;  // "C=/a;" or ";;"
        }
        std::string problem;
        std::optional<DriveMapping> drive = parse_drive_entry(entry, host_cwd, problem);
        if (!drive) {
            error = drives_error(problem);
            return std::nullopt;
        }
        if (seen[size_t(drive->letter - 'A')]) {
            error = drives_error(std::string("drive ") + drive->letter + " is given twice");
            return std::nullopt;
        }
        seen[size_t(drive->letter - 'A')] = true;
        drives.push_back(std::move(*drive));
    }
    if (drives.empty()) {
        error = drives_error("no drive given");
        return std::nullopt;
    }
    return drives;
}

std::optional<std::chrono::milliseconds> parse_drive_timeout(std::string_view text,
                                                             std::string& error) {
    std::optional<std::chrono::milliseconds> timeout = parse_seconds(text, max_timeout_seconds);
    if (!timeout) {
        error = refusal(timeout_variable, quoted(text) + " is not valid", timeout_accepted);
    }
    return timeout;
}

}  // namespace voltab::host
