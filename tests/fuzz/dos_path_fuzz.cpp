// Feeds arbitrary text to DOS path normalisation: it must never crash, never leave "." or ".."
// or a separator in a component, and what it makes must normalise to itself again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosbase/dos_path.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voltab::dosbase;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line is the current directory, the rest the path.
    size_t newline = text.find('\n');
    std::string_view current_text =
        newline == std::string_view::npos ? "" : text.substr(0, newline);
    std::string_view path_text =
        newline == std::string_view::npos ? text : text.substr(newline + 1);

    std::optional<DosPath> current = normalize_dos_path(current_text, {});
    if (!current) {
        current = DosPath{};
    }
    std::optional<DrivePrefix> prefix = split_drive(path_text);
    if (!prefix) {
        return 0;
    }
    check(!prefix->drive || *prefix->drive < drive_count);
    std::optional<DosPath> path = normalize_dos_path(prefix->rest, *current);
    if (!path) {
        return 0;
    }
    std::string dos = dos_string(*path);
    check(dos.size() <= max_path_length);
    for (const std::string& part : *path) {
        check(!part.empty() && part != "." && part != "..");
        check(part.find_first_of("\\/:*?\"<>|") == std::string::npos);
    }
    std::optional<DosPath> again = normalize_dos_path("\\" + dos, {"IGNORED"});
    check(again && dos_string(*again) == dos);
    return 0;
}
