// The command line as the program reads it: which answer, its drive letters and interval, and
// the refusals; and seconds as a user writes them.
#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/seconds.h"

namespace voltab::host {
namespace {

using namespace std::chrono_literals;

// Feeds tables of command lines to the parser and compares what comes back. parsed() puts the
// program name in front and calls parse_command_line; joined() spells the same arguments as one
// line to label a failing row. One table covers accepted lines, the next covers refusals and their
// messages, and the last test calls parse_seconds and seconds_text directly, without a command
// line.
CommandLine parsed(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"voltab"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // No null pointer closes this array, unlike the argv of main(), so the count is the parser's
    // only bound.
    return parse_command_line(int(argv.size()), argv.data());
}

// Nothing is quoted: {"--check", "N"} gives "voltab --check N", which is for reading only.
std::string joined(const std::vector<std::string>& args) {
    std::string out = "voltab";
    for (const std::string& a : args) {
        out += " " + a;
    }
    return out;
}

TEST(ParseCommandLine, TheAnswersAndWhatGoesWithThem) {
    struct Case {
        std::vector<std::string> args;
        Request request;
        bool json;
        std::vector<char> letters;
        std::chrono::milliseconds interval;
    };
    // The interval is compared for list and check too, where it must keep its default; the plain
    // --watch row pins that default at 10 s. Drive letters may come before --check as well as
    // after it.
    const Case cases[] = {
        {{}, Request::run, false, {}, default_watch_interval},
        {{"--list", "--json"}, Request::list, true, {}, default_watch_interval},
        {{"--check"}, Request::check, false, {}, default_watch_interval},
        // Letters in either case, with or without the colon, each once, in the order given.
        {{"--check", "n", "P:", "N:", "c"}, Request::check, false, {'N', 'P', 'C'}, 10s},
        {{"N", "--json", "--check"}, Request::check, true, {'N'}, 10s},
        {{"--watch"}, Request::watch, false, {}, 10s},
        {{"--watch", "--json", "--interval", "2.5"}, Request::watch, true, {}, 2500ms},
        {{"--interval=60", "--watch"}, Request::watch, false, {}, 60s},
        {{"--watch", "--interval", "0.1"}, Request::watch, false, {}, 100ms},
        // --help answers whatever else is known on the line.
        {{"--check", "N", "--help"}, Request::help, false, {}, 10s},
        {{"--watch", "--interval", "x", "-V"}, Request::version, false, {}, 10s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const CommandLine line = parsed(c.args);
        EXPECT_EQ(line.request, c.request) << line.error;
        // Only the request counts for these two, so the other values in their rows are mere
        // filler.
        if (c.request == Request::help || c.request == Request::version) {
            continue;
        }
        EXPECT_EQ(line.json, c.json);
        EXPECT_EQ(line.letters, c.letters);
        EXPECT_EQ(line.interval, c.interval);
    }
}

TEST(ParseCommandLine, RefusesWhatDoesNotGoTogether) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The intervals 0.05 and 86401 lie just outside the range 0.1 to 86400, while 1e3 would lie
    // inside it and is refused for its form. --help does not rescue a line with a stray argument:
    // "N" is a letter after --check but unexpected after --list, so the --list row is refused
    // where the --check one above gets its help.
    const Case cases[] = {
        {{"--json"}, "--json goes with --list, --check or --watch"},
        {{"--list", "--check"}, "--list, --check and --watch go one at a time"},
        {{"--watch", "--check", "N"}, "--list, --check and --watch go one at a time"},
        {{"--check", "--interval", "5"}, "--interval goes with --watch"},
        {{"--watch", "--interval"}, "--interval needs a number of seconds"},
        {{"--watch", "--interval", "0"}, "--interval \"0\" is not valid"},
        {{"--watch", "--interval", "0.05"}, "--interval \"0.05\" is not valid"},
        {{"--watch", "--interval", "-1"}, "--interval \"-1\" is not valid"},
        {{"--watch", "--interval=1e3"}, "--interval \"1e3\" is not valid"},
        {{"--watch", "--interval", "86401"}, "--interval \"86401\" is not valid"},
        {{"--watch", "--interval=90000"},
         "--interval \"90000\" is not valid; expected seconds from 0.1 to 86400, e.g. 10 or 2.5"},
        {{"--check", "NN"}, "\"NN\" is not a drive letter"},
        {{"--check", "1:"}, "\"1:\" is not a drive letter"},
        {{"--check", "N:\\"}, "\"N:\\\" is not a drive letter"},
        {{"--watch", "N"}, "unexpected argument \"N\""},
        {{"N"}, "unexpected argument \"N\""},
        {{"--list", "N", "--help"}, "unexpected argument \"N\""},
        {{"--check", "-N"}, "unknown option \"-N\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const CommandLine line = parsed(c.args);
        EXPECT_EQ(line.request, Request::refused);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Rows may leave out the tail of a message; the 90000 row spells out the accepted
        // range and examples.
        EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << line.error;
    }
}

TEST(Seconds, AsWrittenAndAsTold) {
    struct Parsed {
        std::string text;
        std::optional<std::chrono::milliseconds> ms;
    };
    // Fractions finer than a millisecond round up: 0.0001 s is 0.1 ms and gives 1 ms, 1.0005 s is
    // 1000.5 ms and gives 1001 ms. Digits may be missing on one side of the point, but not on
    // both, and a plain zero is refused.
    for (const Parsed& c :
         {Parsed{"2", 2000ms}, Parsed{"0.5", 500ms}, Parsed{".25", 250ms}, Parsed{"3.", 3000ms},
          Parsed{"0.0001", 1ms}, Parsed{"1.0005", 1001ms}, Parsed{"100", std::nullopt},
          Parsed{"0", std::nullopt}, Parsed{".", std::nullopt}, Parsed{"", std::nullopt},
          Parsed{"1,5", std::nullopt}, Parsed{" 1", std::nullopt},
          Parsed{"1234567", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        // The limit passed is 99, which is why the well-formed "100" yields nothing.
        EXPECT_EQ(parse_seconds(c.text, 99), c.ms);
    }
    struct Told {
        std::chrono::milliseconds ms;
        std::string text;
    };
    // Trailing zeros of the fraction are dropped, and the zero before the point stays: 1500 ms is
    // "1.5 s", 1 ms is "0.001 s".
    for (const Told& c : {Told{2000ms, "2 s"}, Told{1500ms, "1.5 s"}, Told{250ms, "0.25 s"},
                          Told{1001ms, "1.001 s"}, Told{1ms, "0.001 s"}}) {
        EXPECT_EQ(seconds_text(c.ms), c.text);
    }
}

}  // namespace
}  // namespace voltab::host
