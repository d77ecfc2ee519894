// The drive letters of a newcomer's own machine, kept from run to run: real mounts (FUSE
// shares) come and go, and each keeps its letter and note; one that is gone is not ready.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/own_home.h"

namespace voltab::e2e {
namespace {

// The letter --list gives the directory; '?' for none.
char letter_of(const std::map<char, Listed>& drives, const std::string& directory) {
    for (const auto& [letter, d] : drives) {
        if (d.directory == directory) {
            return letter;
        }
    }
    return '?';
}

using KeptLetters = WithFuseShares;

TEST_F(KeptLetters, EachShareKeepsItsLetterAndNoteWhateverIsMountedBeforeIt) {
    OwnHome home;
    auto first = std::make_unique<FuseShares>(std::vector<std::string>{"ok"});
    FuseShares second({"ok"});
    ASSERT_TRUE(first->ok()) << first->error();
    ASSERT_TRUE(second.ok()) << second.error();
    const std::string gone = first->mount(0).string();
    const std::string kept = second.mount(0).string();

    // The first run writes the letters and the notes: the second share comes after the first.
    ASSERT_EQ(screen_run(home).status, 0);
    ProcessResult before = home.list();
    ASSERT_EQ(before.status, 0) << before.err;
    const std::map<char, Listed> was = listed(before.out);
    const char gone_letter = letter_of(was, gone);
    const char kept_letter = letter_of(was, kept);
    if (gone_letter == '?' || kept_letter == '?') {
        GTEST_SKIP() << "other tests' shares beside this one took every letter:\n" << before.out;
    }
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
    if (added_letter == '?' && after.out.find(added_point) != std::string::npos &&
        after.out.find("past Z:") != std::string::npos) {
        GTEST_SKIP() << "other tests' shares beside this one took the letters left:\n" << after.out;
    }
    ASSERT_NE(added_letter, '?') << after.out;
    EXPECT_NE(added_letter, gone_letter);
    EXPECT_NE(added_letter, kept_letter);

    // The next run adds the new mount to the file (with the first letter free then: other
    // tests mount shares beside this one), and from then on it keeps that letter.
    const DriveListRun run = screen_run(home);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.after.find("new mounts have their drive letters kept in "), std::string::npos)
        << run.after;
    const std::string letters = home.letters();
    const size_t line = letters.find("=" + added_point + "\n");
    ASSERT_NE(line, std::string::npos) << letters;
    const char written = letters[line - 1];
    EXPECT_NE(written, gone_letter);
    EXPECT_NE(written, kept_letter);
    EXPECT_NE(letters.find("\n" + std::string(1, gone_letter) + "=" + gone + "\n"),
              std::string::npos)
        << letters;
    ProcessResult later = home.list();
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(letter_of(listed(later.out), added_point), written) << later.out;
    EXPECT_EQ(letter_of(listed(later.out), kept), kept_letter) << later.out;
}

}  // namespace
}  // namespace voltab::e2e
