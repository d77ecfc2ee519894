#include "platform/hostside/replace_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace voltab::hostside {
namespace {

using test::read_text;

// The names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissions_of(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

TEST(ReplaceFile, TheTextArrivesWholeInAFileOnlyItsOwnerReads) {
    std::string every_byte;
    for (int i = 0; i < (1 << 20) + 17; ++i) {
        every_byte.push_back(char(i * 7 % 256));
    }
    for (const std::string& text : {std::string(), std::string("/srv/c/UTIL"), every_byte}) {
        SCOPED_TRACE(text.size());
        test::TempDir dir;
        const fs::path target = dir.path() / "cwd";
        ASSERT_EQ(hostside::replace_file(*hostside::real_host_fs(), target.string(), text), 0);
        EXPECT_TRUE(read_text(target) == text);
        EXPECT_EQ(permissions_of(target), 0600u);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"cwd"});  // no temporary left
    }
}

// A new file takes the old one's name: whoever has the old one open, or a hard link to it,
// still has the old text whole, never a truncated or half-written one.
TEST(ReplaceFile, AnExistingTargetIsReplacedNotRewritten) {
    test::TempDir dir;
    const fs::path target = dir.path() / "cwd";
    const std::string old_text = "/an/old/directory/that/is/longer/than/the/new/one";
    dir.write("cwd", old_text);
    fs::create_hard_link(target, dir.path() / "other-name");
    std::ifstream reader(target, std::ios::binary);

    ASSERT_EQ(hostside::replace_file(*hostside::real_host_fs(), target.string(), "/srv/d"), 0);
    EXPECT_EQ(read_text(target), "/srv/d");
    std::stringstream seen_by_reader;
    seen_by_reader << reader.rdbuf();
    EXPECT_EQ(seen_by_reader.str(), old_text);
    EXPECT_EQ(read_text(dir.path() / "other-name"), old_text);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"cwd", "other-name"}));
}

// In a shared directory another user may plant symlinks to a file of the user's, or to where
// a file should appear, under the names a writer might use for its temporary file, or under
// the target's own name. The program writes through none of them: a link at the target's
// name is replaced by the new file, the others stay as they are.
TEST(ReplaceFile, PlantedLinksAreNeverWrittenThrough) {
    test::TempDir elsewhere;
    const fs::path victim = elsewhere.write("victim", "precious\n");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path would_be_created = elsewhere.path() / "created";
    const std::string pid = std::to_string(::getpid());

    for (const fs::path& pointed_at : {victim, would_be_created}) {
        SCOPED_TRACE(pointed_at.string());
        test::TempDir shared;
        const fs::path target = shared.path() / "cwd";
        const std::vector<std::string> planted = {"cwd.tmp-" + pid, "cwd.tmp", ".voltab-XXXXXX",
                                                  ".cwd.tmp-" + pid};
        for (const std::string& name : planted) {
            fs::create_symlink(pointed_at, shared.path() / name);
        }
        fs::create_symlink(pointed_at, target);

        ASSERT_EQ(
            hostside::replace_file(*hostside::real_host_fs(), target.string(), "/home/user/work"),
            0);

        EXPECT_EQ(read_text(victim), "precious\n");
        EXPECT_EQ(permissions_of(victim), 0600u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(would_be_created)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(read_text(target), "/home/user/work");
        for (const std::string& name : planted) {
            const fs::path link = shared.path() / name;
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link))) << name;
            EXPECT_EQ(fs::read_symlink(link), pointed_at) << name;
        }
        std::vector<std::string> expected = planted;
        expected.push_back("cwd");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(shared.path()), expected);
    }
}

TEST(ReplaceFile, AFailureReturnsItsErrorAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        const char* target;  // relative to the test's directory
        int error;
    };
    const Case cases[] = {
        {"a directory that does not exist", "no-such-directory/cwd", ENOENT},
        {"a target that is a directory", "cwd", EISDIR},
        {"a name ending in a slash", "cwd/", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.write("cwd/inside", "kept");
        EXPECT_EQ(hostside::replace_file(*hostside::real_host_fs(),
                                         (dir.path() / c.target).string(), "/srv/c"),
                  c.error);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"cwd"});
        EXPECT_EQ(names_in(dir.path() / "cwd"), std::vector<std::string>{"inside"});
        EXPECT_EQ(read_text(dir.path() / "cwd" / "inside"), "kept");
    }
}

constexpr int could_not_drop_rights = 255;

// hostside::replace_file as a user without root's power over files: root runs it in a child that
// has become nobody (uid and gid 65534); anyone else runs it here.
int replace_file_without_root(const std::string& path, const std::string& text) {
    if (::geteuid() != 0) {
        return hostside::replace_file(*hostside::real_host_fs(), path, text);
    }
    constexpr uid_t nobody = 65534;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(could_not_drop_rights);
        }
        ::_exit(hostside::replace_file(*hostside::real_host_fs(), path, text));
    }
    if (child < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReplaceFile, ADirectoryThatCannotBeWrittenIsAnErrorAndKeepsTheOldFile) {
    test::TempDir dir;
    const fs::path locked = dir.make_dir("locked");
    dir.write("locked/cwd", "/old");
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(locked, fs::perms(0555));

    const int error = replace_file_without_root((locked / "cwd").string(), "/srv/c");
    fs::permissions(locked, fs::perms(0755));  // so that the directory can be removed
    if (error == could_not_drop_rights) {
        GTEST_SKIP() << "cannot become an unprivileged user here";
    }
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(names_in(locked), std::vector<std::string>{"cwd"});
    EXPECT_EQ(read_text(locked / "cwd"), "/old");
}

// A file a user names for the answer that is no regular file (a FIFO another process reads, a
// device, a link to one) is written into and stays what it was; a regular file or a new name is
// replaced whole, a link to a regular file replaced itself, never written through.
TEST(WriteFile, WhatIsNoRegularFileIsWrittenIntoNeverReplaced) {
    test::TempDir dir;
    const std::shared_ptr<hostside::HostFs> real = hostside::real_host_fs();
    hostside::HostFs& host = *real;

    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string heard;
    std::thread reader([&] { heard = read_text(fifo); });
    EXPECT_EQ(hostside::write_file(host, fifo.string(), "/srv/c\n"), 0);
    reader.join();
    EXPECT_EQ(heard, "/srv/c\n");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    const fs::path to_device = dir.path() / "null";
    fs::create_symlink("/dev/null", to_device);
    EXPECT_EQ(hostside::write_file(host, to_device.string(), "/srv/c\n"), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to_device)));
    EXPECT_TRUE(fs::is_character_file(fs::status("/dev/null")));

    const fs::path regular = dir.write("cwd", "/old");
    EXPECT_EQ(hostside::write_file(host, regular.string(), "/new"), 0);
    EXPECT_EQ(read_text(regular), "/new");
    EXPECT_EQ(permissions_of(regular), mode_t(0600)) << "replaced by a file of its own";

    const fs::path target = dir.write("target", "/theirs");
    const fs::path to_regular = dir.path() / "link";
    fs::create_symlink(target, to_regular);
    EXPECT_EQ(hostside::write_file(host, to_regular.string(), "/ours"), 0);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(to_regular)));
    EXPECT_EQ(read_text(target), "/theirs");

    EXPECT_EQ(hostside::write_file(host, dir.path().string(), "/x"), EISDIR);
}

}  // namespace
}  // namespace voltab::hostside
