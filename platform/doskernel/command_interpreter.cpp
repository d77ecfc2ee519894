#include "platform/doskernel/command_interpreter.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace voltab::doskernel {

namespace {

constexpr std::string_view bad_command = "Bad command or file name";
constexpr std::string_view not_ready = "Not ready reading drive ";
constexpr char carriage_return = '\r';
constexpr char path_list_separator = ':';

// Keyboard signals go to the child's whole foreground group, this process included: while
// the child runs they are the child's alone, as with system().
constexpr std::array wait_ignored_signals{SIGINT, SIGQUIT};

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A drive and colon (C:, C:\X, C:NOTES) or a backslash anywhere.
bool looks_like_dos_path(std::string_view word) {
    bool drive = word.size() >= 2 && word[1] == ':' &&
                 ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
    return drive || word.find('\\') != std::string_view::npos;
}

// Lexically: no host call, so it cannot block.
std::string absolute_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path.string() : full.string();
}

// Sets the keyboard signals to "ignore" for its lifetime and puts them back after.
class IgnoredWhileWaiting {
  public:
    IgnoredWhileWaiting() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (size_t i = 0; i < wait_ignored_signals.size(); ++i) {
            ::sigaction(wait_ignored_signals[i], &ignore, &saved_[i]);
        }
    }
    ~IgnoredWhileWaiting() {
        for (size_t i = 0; i < wait_ignored_signals.size(); ++i) {
            ::sigaction(wait_ignored_signals[i], &saved_[i], nullptr);
        }
    }
    IgnoredWhileWaiting(const IgnoredWhileWaiting&) = delete;
    IgnoredWhileWaiting& operator=(const IgnoredWhileWaiting&) = delete;

  private:
    std::array<struct sigaction, wait_ignored_signals.size()> saved_{};
};

std::string not_ready_line(const CurrentPlace& place) {
    return std::string(not_ready) +
           (place.dos_path.empty() ? std::string("?") : place.dos_path.substr(0, 1));
}

}  // namespace

std::optional<std::string_view> command_line_of(std::string_view command_tail) {
    command_tail = command_tail.substr(0, command_tail.find(carriage_return));
    while (!command_tail.empty() && is_blank(command_tail.front())) {
        command_tail.remove_prefix(1);
    }
    if (command_tail.size() < 2 || command_tail[0] != '/' || ascii_upper(command_tail[1]) != 'C') {
        return std::nullopt;
    }
    return command_tail.substr(2);
}

HostCommandInterpreter::HostCommandInterpreter(console::Console& console,
                                               pc::TerminalHandover& terminal,
                                               InterpreterHost& host, Aliases aliases,
                                               std::string host_path_env)
    : console_(console),
      terminal_(terminal),
      host_(host),
      host_path_env_(std::move(host_path_env)) {
    // Stored under upper-case names whatever the caller built.
    for (auto& [name, program] : aliases) {
        aliases_.try_emplace(upper(name), std::move(program));
    }
}

void HostCommandInterpreter::say(const std::string& line) {
    console_.print(line);
}

void HostCommandInterpreter::reap_abandoned() {
    std::erase_if(abandoned_, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

int HostCommandInterpreter::run(std::string_view command_tail) {
    reap_abandoned();
    std::optional<std::string_view> line = command_line_of(command_tail);
    if (!line || split_blanks(*line).empty()) {
        return 0;
    }
    const CurrentPlace place = host_.current_place();
    Command command;
    if (place.reachable) {
        command = command_for(*line);
    }
    if (!place.reachable || command.unreachable) {
        say(not_ready_line(place));
        return exit_not_executable;
    }
    if (command.argv.empty()) {
        say(std::string(bad_command));
        return exit_not_found;
    }
    ChildProcess child;
    int error = 0;
    switch (child.start(command.argv, place.host_path, host_.deadline(), error)) {
        case ChildProcess::Entered::late:
            abandoned_.push_back(child.abandon());
            say(not_ready_line(place));
            return exit_not_executable;
        case ChildProcess::Entered::failed:
            say("Cannot enter " + (place.dos_path.empty() ? place.host_path : place.dos_path) +
                ": " + std::strerror(error));
            return exit_not_executable;
        case ChildProcess::Entered::yes:
            break;
    }
    IgnoredWhileWaiting keyboard_signals;
    terminal_.release();
    int code = child.run(error);
    terminal_.reclaim();
    return code;
}

HostCommandInterpreter::Command HostCommandInterpreter::command_for(std::string_view line) {
    Command command;
    std::vector<std::string> words = split_blanks(line);
    if (words.empty()) {
        return command;
    }
    std::vector<std::string> argv;
    auto alias = aliases_.find(upper(words[0]));
    if (alias != aliases_.end()) {
        const std::vector<std::string>& program = alias->second;
        if (program.empty()) {
            return command;
        }
        std::optional<std::string> path;
        if (program[0].find('/') != std::string::npos) {
            path = absolute_path(program[0]);
            if (!host_.executable(*path)) {
                path.reset();
            }
        } else {
            path = find_on_path(program[0]);
        }
        if (!path) {
            return command;
        }
        argv.push_back(*path);
        argv.insert(argv.end(), program.begin() + 1, program.end());
    } else {
        std::optional<std::string> path = find_program(words[0], command.unreachable);
        if (!path) {
            return command;
        }
        argv.push_back(*path);
    }
    for (size_t i = 1; i < words.size(); ++i) {
        argv.push_back(host_argument(words[i]));
    }
    command.argv = std::move(argv);
    return command;
}

std::optional<std::string> HostCommandInterpreter::find_program(std::string_view name,
                                                                bool& unreachable) {
    if (looks_like_dos_path(name)) {
        std::optional<std::string> path = host_.host_path(name);
        if (path && host_.executable(*path)) {
            return absolute_path(*path);
        }
        return std::nullopt;
    }
    Search here = host_.find_in_current_directory(name);
    if (here.answer == Answer::found) {
        return here.path;
    }
    if (here.answer == Answer::no_answer) {
        unreachable = true;
        return std::nullopt;
    }
    return find_on_path(name);
}

// Empty PATH entries are skipped: they would mean this process's own working directory,
// which has nothing to do with DOS's current directory (searched before PATH already). A
// directory that does not answer is passed over.
std::optional<std::string> HostCommandInterpreter::find_on_path(std::string_view name) {
    std::string_view rest = host_path_env_;
    while (true) {
        size_t end = rest.find(path_list_separator);
        std::string_view dir = rest.substr(0, end);
        if (!dir.empty()) {
            Search s = host_.find_in(absolute_path(std::string(dir)), name);
            if (s.answer == Answer::found) {
                return s.path;
            }
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(end + 1);
    }
}

std::string HostCommandInterpreter::host_argument(const std::string& word) {
    if (looks_like_dos_path(word)) {
        if (std::optional<std::string> path = host_.host_path(word)) {
            return *path;
        }
    }
    return word;
}

}  // namespace voltab::doskernel
