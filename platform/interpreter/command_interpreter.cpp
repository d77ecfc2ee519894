/*
 * Turns a DOS command tail into one run of a host program and returns an exit code. run() resolves
 * the text after /C through search_ and starts a ChildProcess, which at first only enters the
 * current directory; the terminal is released only once that has worked. Children stuck entering a
 * directory are abandoned, and their pids wait in abandoned_ until a later run() reaps them.
 */
#include "platform/interpreter/command_interpreter.h"

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dosbase/dos_path.h"

namespace voltab::interpreter {

namespace {

constexpr std::string_view bad_command = "Bad command or file name";
constexpr std::string_view not_ready = "Not ready reading drive ";
constexpr char carriage_return = '\r';

// Keyboard signals go to the child's whole foreground group, this process included: while
// the child runs they are the child's alone, as with system().
constexpr std::array wait_ignored_signals{SIGINT, SIGQUIT};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Sets the keyboard signals to "ignore" for its lifetime and puts them back after; `error`
// is the errno of a signal that could not be ignored (0: all were).
class IgnoredWhileWaiting {
  public:
    IgnoredWhileWaiting() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (size_t i = 0; i < wait_ignored_signals.size(); ++i) {
            set_[i] = ::sigaction(wait_ignored_signals[i], &ignore, &saved_[i]) == 0;
            // Only the first failure's errno is kept; the loop still tries the remaining signals.
            if (!set_[i] && error == 0) {
                error = errno;
            }
        }
    }
    ~IgnoredWhileWaiting() {
        for (size_t i = 0; i < wait_ignored_signals.size(); ++i) {
            // A signal that could not be set has no saved disposition to put back.
            if (set_[i]) {
                ::sigaction(wait_ignored_signals[i], &saved_[i], nullptr);
            }
        }
    }
    // A copy would restore the signals a second time, possibly while they should still be ignored.
    IgnoredWhileWaiting(const IgnoredWhileWaiting&) = delete;
    IgnoredWhileWaiting& operator=(const IgnoredWhileWaiting&) = delete;

    int error = 0;

  private:
    std::array<struct sigaction, wait_ignored_signals.size()> saved_{};
    std::array<bool, wait_ignored_signals.size()> set_{};
};

// The drive is the first character of the DOS path, so "C:\WORK" names drive C; an empty path
// gives "?".
std::string not_ready_line(const CurrentPlace& place) {
    return std::string(not_ready) +
           (place.dos_path.empty() ? std::string("?") : place.dos_path.substr(0, 1));
}

}  // namespace

std::optional<std::string_view> command_line_of(std::string_view command_tail) {
    // Without a carriage return, find gives npos and the whole tail is kept.
    command_tail = command_tail.substr(0, command_tail.find(carriage_return));
    while (!command_tail.empty() && is_blank(command_tail.front())) {
        command_tail.remove_prefix(1);
    }
    // The length is tested before either character is read. " /c dir" gives " dir", and a bare
    // "/C" gives an empty line, not nullopt.
    if (command_tail.size() < 2 || command_tail[0] != '/' ||
        dosbase::ascii_upper(command_tail[1]) != 'C') {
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
      search_(host, std::move(aliases), std::move(host_path_env)) {}

void HostCommandInterpreter::say(const std::string& line) {
    console_.print(line);
}

void HostCommandInterpreter::reap_abandoned() {
    std::erase_if(abandoned_, [](pid_t pid) {
        int status = 0;
        // WNOHANG returns 0 for a child still stuck, which stays listed. ECHILD means there is no
        // such child left to reap, so its pid is dropped too.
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
        command = search_.command_for(*line);
    }
    // Tested before the empty argv below: an unreachable place leaves the command empty, and would
    // otherwise be reported as a bad command.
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
            // abandon() clears the child's pid, so its destructor does not wait here for a process
            // that may hang.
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
    // Lives until run() returns, so the signals stay ignored past reclaim(). The child was forked
    // earlier and sets its own dispositions.
    IgnoredWhileWaiting keyboard_signals;
    if (keyboard_signals.error != 0) {
        // Ctrl+C in the command may then reach this program too, as a request to end.
        say(std::string("Keyboard signals are not kept from this program: ") +
            std::strerror(keyboard_signals.error));
    }
    // Must come before child.run(), which gives the waiting child the word to execute.
    terminal_.release();
    int code = child.run(error, host_.attention(), host_.deadline());
    terminal_.reclaim();
    return code;
}

}  // namespace voltab::interpreter
