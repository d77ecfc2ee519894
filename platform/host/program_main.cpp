#include "platform/host/program_main.h"

#include "platform/host/answers.h"
#include "platform/host/check.h"
#include "platform/host/command_line.h"
#include "platform/host/run.h"
#include "platform/host/usage.h"
#include "platform/host/watch.h"

namespace voltab::host {

int program_main(int argc, char** argv, const hostlink::SpawnerEntry& helpers) {
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.request) {
        case Request::help:
            return answer_help(process_environment(), helpers);
        case Request::version:
            return write_answer(version_text());
        case Request::list:
            return answer_list(process_environment(), helpers, line.json);
        case Request::check:
            return answer_check(process_environment(), helpers, line.letters, line.json);
        case Request::watch:
            return answer_watch(process_environment(), helpers, line.json, line.interval);
        case Request::refused:
            return refuse_command_line(line);
        case Request::run:
            break;
    }
    return run_program(process_environment(), helpers);
}

}  // namespace voltab::host
