#include "platform/host/usage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/path_field.h"

#ifndef VOLTAB_VERSION
#error "VOLTAB_VERSION must be defined: the build passes the project's version"
#endif

namespace voltab::host {

namespace {

constexpr int exit_written = 0;
constexpr int exit_not_written = 1;
constexpr std::string_view help_option = "--help";
constexpr std::string_view version_option = "--version";
constexpr size_t name_width = 24;  // two blanks, the longest name and room after it
constexpr size_t line_width = 79;

// One environment variable as --help shows it: what it takes, and its default.
struct SettingHelp {
    std::string_view name;
    std::string_view values;
    std::string_view default_value;
};

// Every setting the program reads, in the order --help lists them; a new one needs only its
// line here.
constexpr SettingHelp setting_help[] = {
    {"VOLTAB_DRIVES", "host directories of drive letters: C=/srv/c;N=/mnt/nas",
     "C: the root filesystem, D: onward the other mounts in mount order"},
    {"VOLTAB_PACE", "real (drawn at a CGA or MDA display's speed) or instant", "real"},
    {"VOLTAB_ADAPTER", "color or mono", "color"},
    {"VOLTAB_PALETTE",
     "cga (the CGA's own colours: exact where the terminal has direct colour, else the "
     "nearest of its 256) or terminal (the terminal's sixteen, in its theme)",
     "cga"},
    {"VOLTAB_SOUND", "auto (PCM through ALSA on a local session, else the bell), pcm, bell or off",
     "auto"},
    {"VOLTAB_DRIVE_TIMEOUT", "seconds a drive may take before it counts as not ready", "2"},
    {"VOLTAB_COMMANDS", "aliases of the menu's programs: ED=nano;NET=smbstatus",
     "ED is $VISUAL, else $EDITOR, else vi"},
    {"VOLTAB_CWD_FILE",
     "a file that receives the host path of the current drive and directory at every ending",
     "none"},
};

// `text` broken into lines at blanks, the first going on where `out` stands and the others
// indented to the column after the names.
void append_wrapped(std::string& out, std::string_view text) {
    size_t column = name_width;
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
            out += std::string(name_width, ' ');
        }
    }
}

std::string usage_text() {
    std::string out =
        "Usage: voltab [--help | --version]\n"
        "\n"
        "A full-screen, keyboard-driven drive utility for the drives C: to Z: (host\n"
        "directories, mounts and network shares): their current directories, free and\n"
        "total space, and a coloured note for each from VOLTAB.DAT. It makes a drive and\n"
        "directory current and can leave you there. It needs a terminal of 80 x 25 or\n"
        "more and reads no other argument.\n"
        "\n"
        "Options:\n"
        "  --help                show this help and exit\n"
        "  --version             show the name and version and exit\n"
        "\n"
        "Settings, all optional environment variables (an invalid value: status 2):\n";
    const std::string indent(name_width, ' ');
    for (const SettingHelp& s : setting_help) {
        std::string name = "  " + std::string(s.name) + " ";
        // A name too long for its column stands on a line of its own.
        out += name.size() <= name_width ? name + std::string(name_width - name.size(), ' ')
                                         : name + "\n" + indent;
        append_wrapped(out, s.values);
        out += indent;
        append_wrapped(out, "default: " + std::string(s.default_value));
    }
    out += "\nNotes file: " + app::build_data_file_path(app::path_field()) +
           "\n"
           "  from the binary's path field, which voltab-set-data-path sets\n"
           "\n"
           "Exit status: 0 at a normal or logged ending, 1 after a fatal error or without a\n"
           "terminal, 2 for an invalid setting, 128+n after signal n.\n"
           "\n"
           "The keys, the notes file and the shell function that stays on the selected\n"
           "drive: see voltab(1).\n";
    return out;
}

std::string version_text() {
    return std::string("voltab ") + VOLTAB_VERSION + "\n";
}

// All of it reaches standard output, or the user is told why not.
int write_answer(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    written = std::fflush(stdout) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "voltab: cannot write to standard output: %s\n", std::strerror(errno));
        return exit_not_written;
    }
    return exit_written;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == help_option) {
            return write_answer(usage_text());
        }
        if (arg == version_option) {
            return write_answer(version_text());
        }
    }
    return std::nullopt;
}

}  // namespace voltab::host
