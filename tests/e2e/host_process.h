#pragma once

// Host processes for the end-to-end tests, as the harness starts them (tests/harness): running
// a program with a given environment and reading what it prints, quoting for sh, scratch
// directories removed afterwards, and processes as /proc tells them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/proc_state.h"
#include "tests/harness/process.h"
#include "tests/support/temp_dir.h"

namespace voltab::e2e {

using harness::all_processes;
using harness::inherited_environment;
using harness::proc_stat;
using harness::ProcessResult;
using harness::ProcStat;
using harness::read_text_file;

using namespace std::chrono_literals;

// What a step may take beyond its deadline on a busy machine.
inline constexpr auto margin = 1500ms;

// A time as ProcessResult::ms and harness::Exit::ms give it.
inline double ms_of(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Where a process's standard input and output go other than to /dev/null and a pipe: a
// descriptor of the test's (a terminal, say), or -1 for the usual.
struct ProcessStreams {
    int input = -1;
    int output = -1;  // what the process writes there is not collected
};

// Runs argv[0] (searched on PATH) with exactly `env`, standard input from /dev/null, and
// waits for its end, at most `limit`, collecting standard output and standard error.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env, ProcessStreams streams = {},
                                 std::chrono::milliseconds limit = harness::command_limit) {
    using harness::Stream;
    return harness::run(
        harness::Spawn{
            .argv = argv,
            .env = env,
            .in = streams.input >= 0 ? Stream::descriptor(streams.input) : Stream::null(),
            .out = streams.output >= 0 ? Stream::descriptor(streams.output) : Stream::pipe(),
            .err = Stream::pipe()},
        limit);
}

// The built program.
inline std::string program_path() {
    return VOLTAB_BINARY_DIR "/voltab";
}

// A copy of the built program at DIR/voltab with its path field set to `field` ('PATH U:'):
// its path, or empty (a failure added) where the field could not be set.
inline std::filesystem::path program_with_path_field(const std::filesystem::path& dir,
                                                     const std::string& field) {
    const std::filesystem::path copy = dir / "voltab";
    std::filesystem::copy_file(program_path(), copy);
    ProcessResult set =
        run_process({VOLTAB_BINARY_DIR "/voltab-set-data-path", copy.string(), field}, {});
    if (set.status != 0) {
        ADD_FAILURE() << "voltab-set-data-path " << field << ": status " << set.status << ": "
                      << set.err;
        return {};
    }
    return copy;
}

// One word for sh: single-quoted, with embedded single quotes spliced in.
inline std::string shell_quote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

// A scratch directory, removed with everything in it at the end of the test.
using ScratchDir = test::TempDir;

}  // namespace voltab::e2e
