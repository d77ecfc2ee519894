#include "platform/doskernel/command_interpreter.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace voltab::doskernel {

namespace {

constexpr std::string_view bad_command = "Bad command or file name";
constexpr char carriage_return = '\r';
constexpr char path_list_separator = ':';
constexpr int first_closed_descriptor = 3;  // stdin, stdout and stderr stay

// Dispositions the child starts with at their defaults whatever this process did with them.
constexpr std::array child_default_signals{SIGINT,  SIGQUIT, SIGTERM, SIGHUP, SIGTSTP,
                                           SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD};
// Keyboard signals go to the child's whole foreground group, this process included: while
// the child runs they are the child's alone, as with system().
constexpr std::array wait_ignored_signals{SIGINT, SIGQUIT};

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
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

// A name that can only mean a file inside one directory.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path.string() : full.string();
}

// The executable file of `dir` named `name` without regard to case: the exact spelling first,
// then the other spellings in byte order so the choice does not depend on directory order.
std::optional<std::string> find_in_directory(const std::string& dir, std::string_view name) {
    if (dir.empty() || !is_plain_file_name(name)) {
        return std::nullopt;
    }
    const std::filesystem::path base = absolute_path(dir);
    std::string exact = (base / std::string(name)).string();
    if (is_executable_file(exact)) {
        return exact;
    }
    std::vector<std::string> spellings;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry != name && equal_ignoring_case(entry, name)) {
            spellings.push_back(std::move(entry));
        }
    }
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        std::string candidate = (base / spelling).string();
        if (is_executable_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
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

// Spawn settings released in any case.
class SpawnSettings {
  public:
    SpawnSettings() {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal_number : child_default_signals) {
            sigaddset(&defaults, signal_number);
        }
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_addclosefrom_np(&actions_, first_closed_descriptor);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    void change_directory(const std::string& dir) {
        posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
    }
    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

  private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// Starts argv[0] (a host path) with no shell and waits for it: its exit code, 128 + the
// signal that ended it, exit_not_executable when it could not be started, exit_lost when the
// wait failed.
int spawn_and_wait(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    SpawnSettings settings;
    if (cwd && is_directory(*cwd)) {
        settings.change_directory(*cwd);
    }
    IgnoredWhileWaiting keyboard_signals;
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], settings.actions(), settings.attributes(), args.data(),
                      environ) != 0) {
        return exit_not_executable;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return exit_lost;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return exit_signal_base + WTERMSIG(status);
    }
    return exit_lost;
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
                                               pc::TerminalHandover& terminal, Resolver resolver,
                                               CurrentDirectory current_directory, Aliases aliases,
                                               std::string host_path_env)
    : console_(console),
      terminal_(terminal),
      resolver_(std::move(resolver)),
      current_directory_(std::move(current_directory)),
      host_path_env_(std::move(host_path_env)) {
    // Stored under upper-case names whatever the caller built.
    for (auto& [name, program] : aliases) {
        aliases_.try_emplace(upper(name), std::move(program));
    }
}

int HostCommandInterpreter::run(std::string_view command_tail) {
    std::optional<std::string_view> line = command_line_of(command_tail);
    if (!line || split_blanks(*line).empty()) {
        return 0;
    }
    std::optional<std::vector<std::string>> argv = command_for(*line);
    if (!argv) {
        console_.print(bad_command);
        return exit_not_found;
    }
    std::optional<std::string> cwd = current_directory_ ? current_directory_() : std::nullopt;
    terminal_.release();
    int code = spawn_and_wait(*argv, cwd);
    terminal_.reclaim();
    return code;
}

std::optional<std::vector<std::string>> HostCommandInterpreter::command_for(
    std::string_view line) const {
    std::vector<std::string> words = split_blanks(line);
    if (words.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> argv;
    auto alias = aliases_.find(upper(words[0]));
    if (alias != aliases_.end()) {
        const std::vector<std::string>& program = alias->second;
        if (program.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> path = program[0].find('/') != std::string::npos
                                              ? std::optional(absolute_path(program[0]))
                                              : find_on_path(program[0]);
        if (!path || !is_executable_file(*path)) {
            return std::nullopt;
        }
        argv.push_back(*path);
        argv.insert(argv.end(), program.begin() + 1, program.end());
    } else {
        std::optional<std::string> path = find_program(words[0]);
        if (!path) {
            return std::nullopt;
        }
        argv.push_back(*path);
    }
    for (size_t i = 1; i < words.size(); ++i) {
        argv.push_back(host_argument(words[i]));
    }
    return argv;
}

std::optional<std::string> HostCommandInterpreter::find_program(std::string_view name) const {
    if (looks_like_dos_path(name)) {
        std::optional<std::string> path = resolver_ ? resolver_(name) : std::nullopt;
        if (path && is_executable_file(*path)) {
            return absolute_path(*path);
        }
        return std::nullopt;
    }
    if (current_directory_) {
        if (std::optional<std::string> dir = current_directory_()) {
            if (auto found = find_in_directory(*dir, name)) {
                return found;
            }
        }
    }
    return find_on_path(name);
}

// Empty PATH entries are skipped: they would mean this process's own working directory,
// which has nothing to do with DOS's current directory (searched before PATH already).
std::optional<std::string> HostCommandInterpreter::find_on_path(std::string_view name) const {
    std::string_view rest = host_path_env_;
    while (true) {
        size_t end = rest.find(path_list_separator);
        std::string_view dir = rest.substr(0, end);
        if (!dir.empty()) {
            if (auto found = find_in_directory(std::string(dir), name)) {
                return found;
            }
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(end + 1);
    }
}

std::string HostCommandInterpreter::host_argument(const std::string& word) const {
    if (resolver_ && looks_like_dos_path(word)) {
        if (std::optional<std::string> path = resolver_(word)) {
            return *path;
        }
    }
    return word;
}

}  // namespace voltab::doskernel
