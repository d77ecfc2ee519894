// The drive letters of a newcomer's own machine, kept from run to run: real mounts (FUSE
// shares) come and go, and each keeps its letter and note; one that is gone is not ready.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/own_home.h"

namespace voltab::e2e {
namespace {

// A line of --list: its directory, state and note.
struct Listed {
    std::string directory;
    std::string state;
    std::string note;
};

// --list's lines by drive letter. Its columns stand two blanks or more apart.
std::map<char, Listed> listed(const std::string& text) {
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

// The letter --list gives the directory; '?' for none.
char letter_of(const std::map<char, Listed>& drives, const std::string& directory) {
    for (const auto& [letter, d] : drives) {
        if (d.directory == directory) {
            return letter;
        }
    }
    return '?';
}

TEST(KeptLetters, EachShareKeepsItsLetterAndNoteWhateverIsMountedBeforeIt) {
    if (std::string why = FuseShares::unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    OwnHome home;
    auto first = std::make_unique<FuseShares>(std::vector<std::string>{"ok"});
    FuseShares second({"ok"});
    ASSERT_TRUE(first->ok()) << first->error();
    ASSERT_TRUE(second.ok()) << second.error();
    const std::string gone = first->mount(0).string();
    const std::string kept = second.mount(0).string();

    // The first run writes the letters and the notes: the second share comes after the first.
    ASSERT_EQ(drive_list_run(home).status, 0);
    ProcessResult before = home.list();
    ASSERT_EQ(before.status, 0) << before.err;
    const std::map<char, Listed> was = listed(before.out);
    const char gone_letter = letter_of(was, gone);
    const char kept_letter = letter_of(was, kept);
    ASSERT_NE(gone_letter, '?') << before.out;
    ASSERT_NE(kept_letter, '?') << before.out;
    EXPECT_LT(gone_letter, kept_letter);
    EXPECT_NE(was.at(kept_letter).note.find(kept), std::string::npos) << before.out;

    // The first share goes (its mount point left behind, with a file in it), a new one comes:
    // today's mount table has the kept share where the first one was.
    first.reset();
    std::filesystem::create_directories(gone);
    std::ofstream(std::filesystem::path(gone) / "VOLTAB.DAT") << "written while it was away\n";
    FuseShares added({"ok"});
    ASSERT_TRUE(added.ok()) << added.error();
    const std::string added_point = added.mount(0).string();

    ProcessResult after = home.list();
    ASSERT_EQ(after.status, 0) << after.err;
    const std::map<char, Listed> now = listed(after.out);
    ASSERT_EQ(letter_of(now, kept), kept_letter) << after.out;
    EXPECT_EQ(now.at(kept_letter).state, "ready");
    EXPECT_EQ(now.at(kept_letter).note, was.at(kept_letter).note);
    ASSERT_EQ(letter_of(now, gone), gone_letter) << after.out;
    EXPECT_EQ(now.at(gone_letter).state, "not ready") << after.out;
    const char added_letter = letter_of(now, added_point);
    ASSERT_NE(added_letter, '?') << after.out;
    EXPECT_NE(added_letter, gone_letter);
    EXPECT_NE(added_letter, kept_letter);

    // The next run adds the new mount to the file, with the letter --list gave it.
    const DriveListRun run = drive_list_run(home);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.after.find("new mounts have their drive letters kept in "), std::string::npos)
        << run.after;
    EXPECT_NE(home.letters().find("\n" + std::string(1, added_letter) + "=" + added_point + "\n"),
              std::string::npos)
        << home.letters();
    EXPECT_NE(home.letters().find("\n" + std::string(1, gone_letter) + "=" + gone + "\n"),
              std::string::npos)
        << home.letters();
}

}  // namespace
}  // namespace voltab::e2e
