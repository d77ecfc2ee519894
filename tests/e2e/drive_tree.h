#pragma once

// Drives on scratch directories for the end-to-end tests: C:, D: and F: (E: absent), the
// program started in C:\UTIL, the notes file there, and a cwd file to read after the end.

#include <filesystem>
#include <string>

#include "tests/e2e/host_process.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {

// The notes of the three drives; every other letter gets a dark grey placeholder.
inline constexpr std::string_view note_c = "3Local disk C";  // light cyan
inline constexpr std::string_view note_d = "2Data disk D";   // light green
inline constexpr std::string_view note_f = "1Files on F";    // light blue

inline std::string notes_file() {
    std::string out;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string note = std::string("0Drive ") + letter + " unused";
        if (letter == 'C') {
            note = note_c;
        } else if (letter == 'D') {
            note = note_d;
        } else if (letter == 'F') {
            note = note_f;
        }
        out += note + "\r\n";
    }
    return out;
}

struct DriveTree {
    explicit DriveTree(bool with_notes = true)
        : c(scratch.make_dir("c")),
          d(scratch.make_dir("d")),
          f(scratch.make_dir("f")),
          util(scratch.make_dir("c/UTIL")),
          cwd_file(scratch.path() / "cwd") {
        if (with_notes) {
            scratch.write("c/UTIL/VOLTAB.DAT", notes_file());
        }
        scratch.make_dir("d/PROJECTS");
    }

    std::string drives_setting() const {
        return "C=" + c.string() + ";D=" + d.string() + ";F=" + f.string();
    }

    PaneOptions pane(int cols = 80, int rows = 25) const {
        PaneOptions o;
        o.cols = cols;
        o.rows = rows;
        o.cwd = util;
        o.env["VOLTAB_DRIVES"] = drives_setting();
        o.env["VOLTAB_CWD_FILE"] = cwd_file.string();
        return o;
    }

    ScratchDir scratch;
    std::filesystem::path c;
    std::filesystem::path d;
    std::filesystem::path f;
    std::filesystem::path util;
    std::filesystem::path cwd_file;
};

}  // namespace voltab::e2e
