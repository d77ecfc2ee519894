#include "platform/host/command_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/host/seconds.h"
#include "platform/host/setting_errors.h"

namespace voltab::host {

namespace {

constexpr std::string_view interval_option = "--interval";

struct Mode {
    std::string_view option;
    Request request;
};

constexpr Mode modes[] = {
    {"--list", Request::list},
    {"--check", Request::check},
    {"--watch", Request::watch},
};

CommandLine refused(std::string error) {
    CommandLine out;
    out.request = Request::refused;
    out.error = std::move(error);
    return out;
}

}  // namespace

char drive_letter_argument(std::string_view arg) {
    if (arg.size() == 2 && arg[1] == ':') {
        arg.remove_suffix(1);
    }
    if (arg.size() != 1) {
        return '\0';
    }
    const char c = arg[0];
    if (c >= 'a' && c <= 'z') {
        return char(c - 'a' + 'A');
    }
    return c >= 'A' && c <= 'Z' ? c : '\0';
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine out;
    std::optional<Request> mode;
    bool json = false;
    std::optional<std::string_view> interval;  // its text, as given
    std::vector<std::string_view> words;       // the arguments that are no option
    Request answer = Request::run;             // help or version, the first of them
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const Mode* m = std::find_if(std::begin(modes), std::end(modes),
                                     [&](const Mode& each) { return each.option == arg; });
        if (arg == "--help" || arg == "-h") {
            answer = answer == Request::run ? Request::help : answer;
        } else if (arg == "--version" || arg == "-V") {
            answer = answer == Request::run ? Request::version : answer;
        } else if (m != std::end(modes)) {
            if (mode && *mode != m->request) {
                return refused("--list, --check and --watch go one at a time");
            }
            mode = m->request;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == interval_option) {
            if (i + 1 >= argc) {
                return refused("--interval needs a number of seconds");
            }
            interval = argv[++i];
        } else if (arg.starts_with(std::string(interval_option) + "=")) {
            interval = arg.substr(interval_option.size() + 1);
        } else if (!arg.starts_with('-') || arg == "-") {
            words.push_back(arg);
        } else {
            return refused("unknown option " + quoted(arg));
        }
    }
    for (std::string_view word : words) {
        if (mode != Request::check) {
            return refused("unexpected argument " + quoted(word));
        }
    }
    if (answer != Request::run) {
        out.request = answer;
        return out;
    }
    if (json && !mode) {
        return refused("--json goes with --list, --check or --watch");
    }
    if (interval && mode != Request::watch) {
        return refused("--interval goes with --watch");
    }
    if (interval) {
        const std::optional<std::chrono::milliseconds> seconds =
            parse_seconds(*interval, longest_watch_interval_seconds);
        if (!seconds || *seconds < shortest_watch_interval) {
            const std::chrono::milliseconds longest(int64_t(longest_watch_interval_seconds * 1000));
            return refused("--interval " + quoted(*interval) +
                           " is not valid; expected seconds from " +
                           seconds_number(shortest_watch_interval) + " to " +
                           seconds_number(longest) + ", e.g. 10 or 2.5");
        }
        out.interval = *seconds;
    }
    for (std::string_view word : words) {
        const char letter = drive_letter_argument(word);
        if (letter == '\0') {
            return refused(quoted(word) + " is not a drive letter (A to Z, as N or N:)");
        }
        if (std::find(out.letters.begin(), out.letters.end(), letter) == out.letters.end()) {
            out.letters.push_back(letter);
        }
    }
    out.request = mode.value_or(Request::run);
    out.json = json;
    return out;
}

}  // namespace voltab::host
