// Feeds arbitrary text to the VOLTAB_COMMANDS parser: it must never crash, must explain every
// refusal, and what it accepts must read back the same when written out again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/commands_setting.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using voltab::host::parse_commands_setting;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto aliases = parse_commands_setting(text, error);
    if (!aliases) {
        check(error.find("VOLTAB_COMMANDS") != std::string::npos);
        return 0;
    }
    std::string written;
    for (const auto& [name, program] : *aliases) {
        check(!name.empty() && !program.empty());
        for (char c : name) {
            check(!(c >= 'a' && c <= 'z') && !is_blank(c) && c != ';' && c != '=');
        }
        if (!written.empty()) {
            written += ';';
        }
        written += name + '=';
        for (const std::string& word : program) {
            check(!word.empty() && word.find_first_of(" \t;") == std::string::npos);
            written += word + ' ';
        }
    }
    std::string again_error;
    auto again = parse_commands_setting(written, again_error);
    check(again && *again == *aliases);
    return 0;
}
