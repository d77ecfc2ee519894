// Every VOLTAB_* setting read from fuzzed values: never a crash, and a refusal is one line
// naming the variable it refuses.
#include <cstdint>
#include <map>
#include <string>

#include "platform/host/settings.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[] = {
        "VOLTAB_PACE",          "VOLTAB_ADAPTER",  "VOLTAB_SOUND",    "VOLTAB_DRIVES",
        "VOLTAB_DRIVE_TIMEOUT", "VOLTAB_COMMANDS", "VOLTAB_CWD_FILE", "VISUAL"};
    // The input is the values, separated by byte 0; a value of a single 0xFF is "unset".
    std::map<std::string, std::string> vars;
    std::string value;
    size_t n = 0;
    for (size_t i = 0; i <= size && n < std::size(names); ++i) {
        if (i == size || data[i] == 0) {
            if (value != "\xFF") {
                vars[names[n]] = value;
            }
            value.clear();
            ++n;
        } else {
            value.push_back(char(data[i]));
        }
    }
    auto env = [&](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
    std::string error;
    auto settings = voltab::host::read_settings(env, "/home/user", error);
    if (!settings) {
        bool named = false;
        for (const char* name : names) {
            named = named || error.find(name) != std::string::npos;
        }
        check(named && error.find('\n') == std::string::npos);
    }
    return 0;
}
