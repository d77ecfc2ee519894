// The completions of shell/completions in bash, zsh and fish, each found where the shell
// looks for it by itself (bash-completion's loader, zsh's fpath, fish's vendor_completions.d)
// in a data directory laid out as the install lays it out: what each offers for a line.
// tests/e2e/complete_line asks the shell.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/host_process.h"

namespace voltab::e2e {
namespace {

namespace fs = std::filesystem;

// Each shell's completion file in the source tree, and where the install puts it under the
// data directory (zsh's under a prefix other than /usr).
struct CompletionShell {
    std::string name;
    std::string source;
    std::string installed;
    std::string needs;  // a file the shell's lookup needs, beyond the shell itself
};

void PrintTo(const CompletionShell& c, std::ostream* os) {
    *os << c.name;
}

const CompletionShell completion_shells[] = {
    {"bash", "voltab.bash", "bash-completion/completions/voltab",
     "/usr/share/bash-completion/bash_completion"},
    {"zsh", "_voltab", "zsh/site-functions/_voltab", "/usr/bin/zsh"},
    {"fish", "voltab.fish", "fish/vendor_completions.d/voltab.fish", "/usr/bin/fish"},
};

// A command line and the names offered for its last word. zsh and fish offer options only
// to a word that begins with "-", as they do for every command, so each line ends in one.
struct LineCase {
    std::string line;
    std::vector<std::string> offered;
};

const LineCase line_cases[] = {
    {"voltab --l", {"--list"}},
    // --json only with --list, --check or --watch, --interval only with --watch; every other
    // option, in both its names.
    {"voltab -", {"--check", "--help", "--list", "--version", "--watch", "-V", "-h"}},
    {"voltab --list -", {"--json"}},
    {"voltab --json --l", {"--list"}},
    {"voltab --list --json -", {}},
    // One of --list, --check and --watch at a time.
    {"voltab --json -", {"--check", "--list", "--watch"}},
    {"voltab --check N -", {"--json"}},
    {"voltab --watch -", {"--interval", "--json"}},
    // Nothing for --interval's seconds, and each option once after them.
    {"voltab --watch --interval -", {}},
    {"voltab --watch --interval 5 -", {"--json"}},
    // Nothing after an option that answers by itself.
    {"voltab --help -", {}},
    {"voltab -V --l", {}},
    {"voltab --x", {}},
};

class Completion : public testing::TestWithParam<CompletionShell> {
  protected:
    void SetUp() override {
        if (::access(GetParam().needs.c_str(), R_OK) != 0) {
            GTEST_SKIP() << GetParam().needs
                         << " is not installed (scripts/setup-packages test adds it)";
        }
        const fs::path target = data / GetParam().installed;
        fs::create_directories(target.parent_path());
        fs::create_symlink(
            fs::path(VOLTAB_SOURCE_DIR) / "shell" / "completions" / GetParam().source, target);
    }

    // What the shell offers for a line, sorted, or the harness's failure.
    ProcessResult offered(const std::string& line, std::vector<std::string>& names) {
        std::vector<std::string> env = inherited_environment({"XDG_DATA_DIRS", "PATH"});
        env.push_back("XDG_DATA_DIRS=" + data.string());
        // fish completes only a command it finds.
        env.push_back("PATH=" + std::string(VOLTAB_BINARY_DIR) + ":/usr/bin:/bin");
        ProcessResult r = run_process(
            {std::string(VOLTAB_SOURCE_DIR) + "/tests/e2e/complete_line", GetParam().name, line},
            env);
        std::istringstream in(r.out);
        for (std::string name; std::getline(in, name);) {
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return r;
    }

    ScratchDir scratch;
    fs::path data = scratch.make_dir("share");
};

TEST_P(Completion, OffersTheOptionsThatFitTheLine) {
    for (const LineCase& c : line_cases) {
        std::vector<std::string> names;
        ProcessResult r = offered(c.line, names);
        ASSERT_EQ(r.status, 0) << "for \"" << c.line << "\": " << r.err;
        EXPECT_EQ(names, c.offered) << "for \"" << c.line << "\"";
    }
}

// Without the file where the shell looks, the harness says so: a pass above is the file's.
TEST_P(Completion, NoFileNoCompletion) {
    fs::remove(data / GetParam().installed);
    std::vector<std::string> names;
    EXPECT_EQ(offered("voltab --l", names).status, 3);
    EXPECT_TRUE(names.empty());
}

INSTANTIATE_TEST_SUITE_P(Shells, Completion, testing::ValuesIn(completion_shells),
                         [](const testing::TestParamInfo<CompletionShell>& test) {
                             return test.param.name;
                         });

}  // namespace
}  // namespace voltab::e2e
