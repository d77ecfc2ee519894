#include "platform/host/usage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host/exit_status.h"
#include "platform/host/setting_table.h"

#ifndef VOLTAB_VERSION
#error "VOLTAB_VERSION must be defined: the build passes the project's version"
#endif
#ifndef VOLTAB_NOTES_TEMPLATE
#error "VOLTAB_NOTES_TEMPLATE must be defined: the build passes the template's installed path"
#endif

namespace voltab::host {

namespace {

constexpr size_t name_width = 24;  // two blanks, the longest name and room after it
constexpr size_t line_width = 79;

// `text` broken into lines at blanks within 79 columns, the first going on where `out` stands
// (`column`), the others indented by `indent`: by default the column after the names.
void append_wrapped(std::string& out, std::string_view text, size_t column = name_width,
                    size_t indent = name_width) {
    while (!text.empty()) {
        size_t take = text.size();
        if (column + take > line_width) {
            size_t blank = text.rfind(' ', line_width - column);
            take = blank == std::string_view::npos || blank == 0 ? text.find(' ') : blank;
            take = std::min(take, text.size());
        }
        out += text.substr(0, take);
        out += '\n';
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        if (!text.empty()) {
            out += std::string(indent, ' ');
            column = indent;
        }
    }
}

}  // namespace

std::string notes_template_path() {
#ifdef VOLTAB_BUILT_PROGRAM
    // The program of a build tree, run there: the checkout's template, as nothing is installed
    // yet. (/proc/self/exe is the kernel's own record, no call on a share.)
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/self/exe", ec) == VOLTAB_BUILT_PROGRAM) {
        return VOLTAB_SOURCE_TEMPLATE;
    }
#endif
    return VOLTAB_NOTES_TEMPLATE;
}

std::string usage_line() {
    return "Usage: voltab [-h | --help | -V | --version | --list [--json]]\n"
           "       voltab --check [--json] [LETTER ...]\n"
           "       voltab --watch [--json] [--interval SECONDS]\n";
}

std::string help_text(std::string_view notes_lines) {
    std::string out =
        usage_line() +
        "\n"
        "A full-screen, keyboard-driven drive utility for the drives C: to Z: (host\n"
        "directories, mounts and network shares): their current directories, free and\n"
        "total space, and a coloured note for each from VOLTAB.DAT. It makes a drive and\n"
        "directory current and can leave you there. It needs a terminal of 80 x 25 or\n"
        "more.\n"
        "\n"
        "Options:\n"
        "  -h, --help            show this help and exit\n"
        "  -V, --version         show the name and version and exit\n"
        "  --list                list every mapped drive without the screen: letter,\n"
        "                        host directory, ready or not, free and total bytes,\n"
        "                        note; within one drive deadline\n"
        "  --list --json         the same as a JSON array\n"
        "  --check [LETTER ...]  whether the drives named (every mapped drive without\n"
        "                        a letter) are ready, within one drive deadline: status\n"
        "                        0 and nothing printed, or 1 and a line on stderr for\n"
        "                        each that is not (why); a letter not mapped: 2;\n"
        "                        --json: --list --json's array of them as well\n"
        "  --watch               for a status bar: a line of the drives (N:62% Q:DOWN)\n"
        "                        at the start and at each change (ready or not, free\n"
        "                        space across a whole percent, a mount come or gone);\n"
        "                        --json: a JSON object a line (text, class, tooltip,\n"
        "                        drives); ends on SIGTERM, SIGINT or a closed output\n"
        "  --interval SECONDS    --watch's rounds, each within one drive deadline\n"
        "                        (default 10)\n"
        "\n"
        "Settings, all optional environment variables (an invalid value: status 2):\n";
    const std::string indent(name_width, ' ');
    for (const SettingEntry& s : setting_table()) {
        std::string name = "  " + std::string(s.name) + " ";
        // A name too long for its column stands on a line of its own.
        out += name.size() <= name_width ? name + std::string(name_width - name.size(), ' ')
                                         : name + "\n" + indent;
        append_wrapped(out, s.values);
        out += indent;
        append_wrapped(out, "default: " + std::string(s.shown_default()));
    }
    out += "\n" + std::string(notes_lines) +
           "\n"
           "Exit status: 0 at a normal or logged ending, 1 after a fatal error or without a\n"
           "terminal (--check: a drive not ready), 2 for an invalid setting or argument,\n"
           "128+n after signal n.\n"
           "\n"
           "The keys, the notes file and the shell function that stays on the selected\n"
           "drive: see voltab(1).\n";
    return out;
}

std::string notes_lines(const std::string& dos_path, std::string_view host_line) {
    std::string out = "Notes file: " + dos_path + "\n";
    out += "  ";
    append_wrapped(out, host_line, 2, 4);
    out += "  the directory is the binary's path field, which voltab-set-data-path sets;\n";
    out += "  a template: " + notes_template_path() + "\n";
    return out;
}

std::string letters_lines(const std::optional<std::string>& letters_path, bool drives_set) {
    std::string out = "Drive letters: ";
    if (drives_set) {
        return out + "VOLTAB_DRIVES's\n";
    }
    if (!letters_path) {
        return out + "the mount table's order (no home directory to keep them in)\n";
    }
    out += *letters_path + "\n  ";
    append_wrapped(out,
                   "a letter a line, LETTER=DIRECTORY: each mount keeps its letter, a new one is "
                   "added; written at the first run, edit it to choose",
                   2, 2);
    return out;
}

std::string version_text() {
    return std::string("voltab ") + VOLTAB_VERSION + "\n";
}

int refuse_command_line(const CommandLine& line) {
    std::fprintf(stderr, "voltab: %s\n%sTry 'voltab --help' for more.\n", line.error.c_str(),
                 usage_line().c_str());
    return exit_invalid;
}

// All of it reaches standard output, or the user is told why not.
void say(const std::string& line) {
    std::fprintf(stderr, "voltab: %s\n", line.c_str());
}

int write_answer(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    written = std::fflush(stdout) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "voltab: cannot write to standard output: %s\n", std::strerror(errno));
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace voltab::host
