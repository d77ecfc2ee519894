// Feeds arbitrary text to the VOLTAB_DRIVES and VOLTAB_DRIVE_TIMEOUT parsers: they must never
// crash, must explain every refusal on one line, and an accepted drive table must read back
// the same when written out again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/drive_setting.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voltab::host;
    using voltab::doskernel::DriveMapping;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string error;
    auto drives = parse_drives_setting(text, "/home/user", error);
    if (!drives) {
        check(error.rfind("VOLTAB_DRIVES: ", 0) == 0 && error.find('\n') == std::string::npos);
    } else {
        std::array<bool, 26> seen{};
        std::string written;
        for (const DriveMapping& d : *drives) {
            check(d.letter >= 'A' && d.letter <= 'Z' && !seen[size_t(d.letter - 'A')]);
            seen[size_t(d.letter - 'A')] = true;
            check(!d.root.empty() && d.root.path().front() == '/');
            written += std::string(1, d.letter) + "=" + d.root.path() + ";";
        }
        std::string again_error;
        auto again = parse_drives_setting(written, "/elsewhere", again_error);
        check(again && *again == *drives);
    }

    std::string timeout_error;
    auto timeout = parse_drive_timeout(text, timeout_error);
    if (timeout) {
        check(timeout->count() >= 1 && timeout->count() <= 86400000);
    } else {
        check(timeout_error.rfind("VOLTAB_DRIVE_TIMEOUT: ", 0) == 0);
    }
    return 0;
}
