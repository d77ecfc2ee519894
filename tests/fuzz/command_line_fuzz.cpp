// Feeds arbitrary arguments (the input split at its zero bytes) to the command line's parser:
// it must never crash, must explain every refusal on one line, and what it accepts must hold
// together (each letter A-Z once and only for --check, an interval within its bounds).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voltab::host;
    std::vector<std::string> args{"voltab"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word.push_back(char(data[i]));
        }
    }
    args.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    const CommandLine line = parse_command_line(int(argv.size()), argv.data());
    if (line.request == Request::refused) {
        check(!line.error.empty() && line.error.find('\n') == std::string::npos);
        return 0;
    }
    check(line.error.empty());
    check(line.letters.empty() || line.request == Request::check);
    for (size_t i = 0; i < line.letters.size(); ++i) {
        check(line.letters[i] >= 'A' && line.letters[i] <= 'Z');
        check(std::count(line.letters.begin(), line.letters.end(), line.letters[i]) == 1);
    }
    check(line.interval >= shortest_watch_interval &&
          line.interval.count() <= int64_t(longest_watch_interval_seconds * 1000));
    check(!line.json || line.request != Request::run);
    return 0;
}
