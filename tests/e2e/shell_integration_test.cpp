// The shell functions of shell/ in interactive bash, zsh and fish in tmux: `voltab` typed at
// the prompt runs the built program; after a drive selected in the list and F10 the shell
// stands in that drive's directory, the function's temporary file is gone and its status is
// the program's. Outside tmux: a program that ends before writing the file moves nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prompt = "[shell]$";

std::string shell_file(std::string_view shell) {
    return std::string(VOLTAB_SOURCE_DIR) + "/shell/voltab." + std::string(shell);
}

// Where a shell of that name is on this machine, if anywhere.
std::optional<std::string> find_shell(std::string_view name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) {
            return p.string();
        }
    }
    return std::nullopt;
}

// How each shell is started with the function and a known prompt, and no user's files.
struct ShellCase {
    std::string name;
    std::string status_variable;
    std::string source_command;
    std::vector<std::string> no_user_files;  // the options that skip the user's start-up files
    // The command that starts it interactively, given the scratch directory for its files.
    std::string (*command)(const std::string& shell, const ScratchDir& scratch);
};

std::string bash_command(const std::string& shell, const ScratchDir& scratch) {
    auto rc = scratch.write("bashrc", ". " + shell_quote(shell_file("bash")) + "\nPS1='" +
                                          std::string(prompt) + " '\n");
    return "exec " + shell + " --noprofile --rcfile " + shell_quote(rc.string()) + " -i";
}

std::string zsh_command(const std::string& shell, const ScratchDir& scratch) {
    scratch.write("zdot/.zshrc",
                  ". " + shell_quote(shell_file("zsh")) + "\nPS1='" + std::string(prompt) + " '\n");
    return "ZDOTDIR=" + shell_quote((scratch.path() / "zdot").string()) + " exec " + shell +
           " -d -i";
}

std::string fish_command(const std::string& shell, const ScratchDir&) {
    std::string init = "source " + shell_quote(shell_file("fish")) +
                       "; set -g fish_greeting; function fish_prompt; echo -n '" +
                       std::string(prompt) + " '; end";
    return "exec " + shell + " --no-config -i -C " + shell_quote(init);
}

void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.name;
}

// The function's files in a directory (its temporary file, and the program's file beside it
// while it writes), a blank after each. The shells keep files of their own there too.
std::string function_files(const fs::path& dir) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("voltab-cwd.", 0) == 0) {
            names += name + " ";
        }
    }
    return names;
}

const ShellCase shells[] = {
    {"bash", "$?", ".", {"--norc", "--noprofile"}, bash_command},
    {"zsh", "$?", ".", {"-f"}, zsh_command},
    {"fish", "$status", "source", {"--no-config"}, fish_command},
};

class ShellIntegration : public testing::TestWithParam<ShellCase> {
  protected:
    void SetUp() override {
        auto found = find_shell(GetParam().name);
        if (!found) {
            GTEST_SKIP() << GetParam().name << " is not installed (scripts/setup-packages adds it)";
        }
        shell = *found;
        temp = drives.scratch.make_dir("tmp");
        drives.scratch.make_dir("home");
    }

    // The shell's environment: the built program first on PATH, the function's mktemp in a
    // directory of our own, and no VOLTAB_CWD_FILE but the one the function sets.
    PaneOptions pane_options() {
        PaneOptions o = drives.pane();
        o.env.erase("VOLTAB_CWD_FILE");
        o.env["PATH"] = std::string(VOLTAB_BINARY_DIR) + ":/usr/local/bin:/usr/bin:/bin";
        o.env["TMPDIR"] = temp.string();
        o.env["HOME"] = (drives.scratch.path() / "home").string();
        o.program = drives.scratch
                        .write("start-shell",
                               "#!/bin/sh\n" + GetParam().command(shell, drives.scratch) + "\n")
                        .string();
        fs::permissions(o.program, fs::perms::owner_all);
        return o;
    }

    static bool prompt_on_last_line(const PaneScreen& s) { return s.last_line_is(prompt); }

    // Types `voltab` at the prompt, makes D: current in the drive list and ends with F10;
    // then has the shell write its status and directory to a file and exit: that file's text.
    void select_d_and_leave(const PaneOptions& options, std::string& result_text) {
        TmuxSession tmux(options);
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for("the shell's prompt", prompt_on_last_line));
        tmux.text("voltab");
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for("the main menu",
                                  [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for("the drive list", [](const PaneScreen& s) {
            return s.shows(key_line_row, 1, list_key_line);
        }));
        ASSERT_TRUE(tmux.last_screen().shows(current_row, 1, "C:\\UTIL  [CURRENT]"));
        tmux.text("d");
        ASSERT_TRUE(tmux.wait_for("D: made current", [](const PaneScreen& s) {
            return s.shows(current_row, 1, "D:\\  [CURRENT]") &&
                   s.shows(key_line_row, 1, list_key_line);
        }));
        tmux.keys({"F10"});
        ASSERT_TRUE(
            tmux.wait_for("the logged ending and the prompt again", [](const PaneScreen& s) {
                return s.row_containing("Network VOLTAB v3.0") > 0 && prompt_on_last_line(s);
            }));

        const fs::path result = drives.scratch.path() / "result";
        tmux.text("echo \"" + GetParam().status_variable + " $PWD\" >" +
                  shell_quote(result.string()) + "; exit");
        tmux.keys({"Enter"});
        auto ending = tmux.wait_for_ending();
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->status, 0);
        auto text = read_text_file(result);
        ASSERT_TRUE(text) << "the shell wrote no result; the screen:\n"
                          << tmux.last_screen().dump();
        result_text = *text;
        EXPECT_EQ(function_files(temp), "") << "the function's temporary file is left behind";
    }

    DriveTree drives;
    fs::path temp;
    std::string shell;
};

TEST_P(ShellIntegration, AfterF10TheShellStandsOnTheSelectedDrive) {
    std::string text;
    ASSERT_NO_FATAL_FAILURE(select_d_and_leave(pane_options(), text));
    EXPECT_EQ(text, "0 " + drives.d.string() + "\n") << "the function's status and directory";
}

// The path in the cwd file is the directory's whole name: one ending in a newline is reached,
// not the directory without it beside it.
TEST_P(ShellIntegration, ADirectoryWhoseNameEndsInANewlineIsReached) {
    const fs::path d = drives.scratch.make_dir("d\n");
    PaneOptions options = pane_options();
    options.env["VOLTAB_DRIVES"] = "C=" + drives.c.string() + ";D=" + d.string();
    std::string text;
    ASSERT_NO_FATAL_FAILURE(select_d_and_leave(options, text));
    EXPECT_EQ(text, "0 " + d.string() + "\n") << "the function's status and directory";
}

// Refused before the program starts, it writes no directory: the shell stays where it is and
// the function's status is the program's.
TEST_P(ShellIntegration, AProgramThatWritesNoDirectoryLeavesTheShellWhereItIs) {
    const ShellCase& c = GetParam();
    const std::string line = c.source_command + " " + shell_quote(shell_file(c.name)) +
                             "; voltab; echo \"" + c.status_variable + " $PWD\"";
    std::vector<std::string> env{
        "PATH=" + std::string(VOLTAB_BINARY_DIR) + ":/usr/bin:/bin", "TMPDIR=" + temp.string(),
        "HOME=" + (drives.scratch.path() / "home").string(), "VOLTAB_PACE=fast"};
    std::vector<std::string> argv{shell};
    argv.insert(argv.end(), c.no_user_files.begin(), c.no_user_files.end());
    argv.insert(argv.end(), {"-c", "cd " + shell_quote(drives.util.string()) + " && " + line});
    ProcessResult r = run_process(argv, env);
    EXPECT_EQ(r.out, "2 " + drives.util.string() + "\n") << r.err;
    EXPECT_NE(r.err.find("VOLTAB_PACE"), std::string::npos) << r.err;
    EXPECT_EQ(function_files(temp), "") << "the function's temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellIntegration, testing::ValuesIn(shells),
                         [](const testing::TestParamInfo<ShellCase>& test) {
                             return test.param.name;
                         });

}  // namespace
}  // namespace voltab::e2e
