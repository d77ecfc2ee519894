#include "platform/host/command_line.h"

#include <string_view>

#include "platform/host/setting_errors.h"

namespace voltab::host {

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine out;
    bool list = false;
    bool json = false;
    Request answer = Request::run;  // help or version, the first of them
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            answer = answer == Request::run ? Request::help : answer;
        } else if (arg == "--version" || arg == "-V") {
            answer = answer == Request::run ? Request::version : answer;
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--json") {
            json = true;
        } else {
            out.request = Request::refused;
            out.error =
                (arg.starts_with('-') ? "unknown option " : "unexpected argument ") + quoted(arg);
            return out;
        }
    }
    if (answer != Request::run) {
        out.request = answer;
        return out;
    }
    if (json && !list) {
        out.request = Request::refused;
        out.error = "--json goes with --list";
        return out;
    }
    out.request = list ? Request::list : Request::run;
    out.json = json;
    return out;
}

}  // namespace voltab::host
