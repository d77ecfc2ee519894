#include "platform/host/answers.h"
#include "platform/host/command_line.h"
#include "platform/host/run.h"
#include "platform/host/usage.h"

int main(int argc, char** argv) {
    using namespace voltab::host;
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.request) {
        case Request::help:
            return answer_help(process_environment());
        case Request::version:
            return write_answer(version_text());
        case Request::list:
            return answer_list(process_environment(), line.json);
        case Request::refused:
            return refuse_command_line(line);
        case Request::run:
            break;
    }
    return run_program(process_environment());
}
