#include "platform/interpreter/program_search.h"

#include <filesystem>
#include <system_error>

#include "platform/dosbase/dos_path.h"

namespace voltab::interpreter {

namespace {

constexpr char path_list_separator = ':';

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

}  // namespace

ProgramSearch::ProgramSearch(InterpreterHost& host, Aliases aliases, std::string host_path_env)
    : host_(host), host_path_env_(std::move(host_path_env)) {
    // Stored under upper-case names whatever the caller built.
    for (auto& [name, program] : aliases) {
        aliases_.try_emplace(dosbase::ascii_upper(name), std::move(program));
    }
}

Command ProgramSearch::command_for(std::string_view line) {
    Command command;
    std::vector<std::string> words = split_blanks(line);
    if (words.empty()) {
        return command;
    }
    std::vector<std::string> argv;
    auto alias = aliases_.find(dosbase::ascii_upper(words[0]));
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

std::optional<std::string> ProgramSearch::find_program(std::string_view name, bool& unreachable) {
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
std::optional<std::string> ProgramSearch::find_on_path(std::string_view name) {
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

std::string ProgramSearch::host_argument(const std::string& word) {
    if (looks_like_dos_path(word)) {
        if (std::optional<std::string> path = host_.host_path(word)) {
            return *path;
        }
    }
    return word;
}

}  // namespace voltab::interpreter
