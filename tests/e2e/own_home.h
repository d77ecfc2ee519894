#pragma once

// A copy of the built program as the package has it (its path field 'PATH U:'), run as a user
// who has never run it: VOLTAB_DRIVES unset, a home of its own, U: its ~/.config/voltab.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/read_text.h"

namespace voltab::e2e {

struct OwnHome {
    OwnHome() : bin(scratch.make_dir("bin")), home(scratch.make_dir("home")) {
        pane.cwd = home;
        pane.program = program_with_path_field(bin, "PATH U:").string();
        pane.env["HOME"] = home.string();
    }
    std::filesystem::path own() const { return home / ".config/voltab"; }
    std::string notes() const { return test::read_text(own() / "VOLTAB.DAT"); }
    std::string letters() const { return test::read_text(own() / "drive-letters"); }
    // --list as this user runs it, without a terminal.
    ProcessResult list() const {
        return run_process({(bin / "voltab").string(), "--list"},
                           {"PATH=/usr/bin:/bin", "HOME=" + home.string(), "LANG=C.UTF-8"});
    }

    ScratchDir scratch;
    std::filesystem::path bin;
    std::filesystem::path home;
    PaneOptions pane;
};

// The pane's rows as one text, runs of blanks as one: lines wrapped at 80 columns read on.
inline std::string flat(const PaneScreen& s) {
    std::string out;
    for (int r = 1; r <= s.rows(); ++r) {
        for (char c : s.text(r)) {
            if (c != ' ' || out.empty() || out.back() != ' ') {
                out += c;
            }
        }
    }
    return out;
}

// The note of a drive ('U') in the drive list, from its row's note column, trailing blanks
// dropped.
inline std::string note_in_list(const PaneScreen& s, char letter) {
    const std::string drive = std::string(1, letter) + ":\\";
    for (int row = 5; row <= 23; ++row) {
        if (s.text(row, 2, 4) == drive) {
            std::string note = s.text(row, 38);
            note.erase(note.find_last_not_of(' ') + 1);
            return note;
        }
    }
    return {};
}

// A run in `home`: the drive list where it is asked for (the notes of U: and C: as shown, U:
// only where the list has room for it: the test machine's mount table may hold many shares),
// then Esc and Y from the main menu: its exit status and the text of the screen after the
// ending.
struct DriveListRun {
    std::string u_note;
    std::string c_note;
    std::string after;
    std::string list;  // the drive list's screen
    int status = -1;
};
inline DriveListRun home_run(const OwnHome& home, bool with_drive_list) {
    DriveListRun out;
    TmuxSession tmux(home.pane);
    if (testing::AssertionResult menu = in_main_menu(tmux); !menu) {
        ADD_FAILURE() << menu.message();
        return out;
    }
    if (with_drive_list) {
        tmux.keys({"d"});
        if (!tmux.wait_for("the drive list", [](const PaneScreen& s) {
                return s.text(5, 1, 4) == ">C:\\" &&
                       s.text(25).find("SPACE=Menu") != std::string::npos;
            })) {
            ADD_FAILURE() << "no drive list";
            return out;
        }
        out.u_note = note_in_list(tmux.last_screen(), 'U');
        out.c_note = note_in_list(tmux.last_screen(), 'C');
        out.list = tmux.last_screen().dump();
        tmux.keys({"Space"});
        in_main_menu(tmux);
    }
    if (auto ending = quit_from_menu(tmux)) {
        out.status = ending->status;
    }
    out.after = flat(tmux.last_screen());
    return out;
}
inline DriveListRun drive_list_run(const OwnHome& home) {
    return home_run(home, true);
}
inline DriveListRun screen_run(const OwnHome& home) {
    return home_run(home, false);
}

// A line of --list: its directory, state and note.
struct Listed {
    std::string directory;
    std::string state;
    std::string note;
};

// --list's lines by drive letter. Its columns stand two blanks or more apart.
inline std::map<char, Listed> listed(const std::string& text) {
    std::map<char, Listed> out;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::vector<std::string> columns;
        for (size_t at = 0; at < line.size();) {
            size_t gap = line.find("  ", at);
            columns.push_back(line.substr(at, gap - at));
            if (gap == std::string::npos) {
                break;
            }
            at = line.find_first_not_of(' ', gap);
        }
        if (columns.size() >= 3 && columns[0].size() == 2 && columns[0][1] == ':') {
            out[columns[0][0]] =
                Listed{columns[1], columns[2], columns.size() >= 6 ? columns[5] : std::string()};
        }
    }
    return out;
}

}  // namespace voltab::e2e
