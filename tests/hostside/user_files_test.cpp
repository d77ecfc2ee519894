// The helpers' jobs on the user's own files: a small file read whole, and a new file created
// exclusively with its directory (the drive letters and a first run's notes).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/hostside/host_jobs.h"
#include "tests/support/read_text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace voltab::hostside {
namespace {

using test::read_text;

template <class Reply>
Reply ask(HostFs& host, const hostlink::HostRequest& request) {
    HelperDesk desk(host);
    hostlink::HostReply reply = perform(desk, request);
    EXPECT_TRUE(std::holds_alternative<Reply>(reply));
    return std::holds_alternative<Reply>(reply) ? std::get<Reply>(reply) : Reply{};
}

hostlink::MadeReply create(HostFs& host, const fs::path& path, const std::string& contents,
                           bool only_in_new_directory = false) {
    return ask<hostlink::MadeReply>(
        host, hostlink::request::CreateFile{path.string(), contents, only_in_new_directory});
}

TEST(CreateFile, MakesItsDirectoryAndNeverTouchesAFileThere) {
    test::TempDir dir;
    auto host = real_host_fs();
    const fs::path notes = dir.path() / "home/.config/voltab/VOLTAB.DAT";
    hostlink::MadeReply made = create(*host, notes, "3Local\r\n", true);
    EXPECT_EQ(made.fault, 0);
    EXPECT_TRUE(made.made);
    EXPECT_EQ(read_text(notes), "3Local\r\n");

    // Once there, the file stays as it is, whoever asks.
    made = create(*host, notes, "something else");
    EXPECT_EQ(made.fault, 0);
    EXPECT_FALSE(made.made);
    EXPECT_EQ(read_text(notes), "3Local\r\n");

    // Into a directory that was there already, only where that is asked for.
    const fs::path letters = dir.path() / "home/.config/voltab/drive-letters";
    made = create(*host, letters, "C=/\n", true);
    EXPECT_FALSE(made.made);
    EXPECT_FALSE(fs::exists(letters));
    made = create(*host, letters, "C=/\n");
    EXPECT_TRUE(made.made);
    EXPECT_EQ(read_text(letters), "C=/\n");
}

TEST(CreateFile, ANameTakenByALinkOrADirectoryIsLeftAsItIs) {
    test::TempDir dir;
    auto host = real_host_fs();
    dir.write("elsewhere", "someone's");
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    dir.make_dir("directory");
    for (const char* name : {"link", "dangling", "directory"}) {
        SCOPED_TRACE(name);
        hostlink::MadeReply made = create(*host, dir.path() / name, "x");
        EXPECT_EQ(made.fault, 0);
        EXPECT_FALSE(made.made);
    }
    EXPECT_EQ(read_text(dir.path() / "elsewhere"), "someone's");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

// A file that could not be written whole is not left behind half written (a next first run
// would take it for the user's); a directory that cannot be made is its error.
TEST(CreateFile, AFailureLeavesNothingHalfWritten) {
    struct FullDisk : ForwardingFs {
        int write(int, const char*, size_t, size_t&) override { return ENOSPC; }
    };
    test::TempDir dir;
    FullDisk full;
    hostlink::MadeReply made = create(full, dir.path() / "voltab/VOLTAB.DAT", "3Local\r\n");
    EXPECT_EQ(made.fault, ENOSPC);
    EXPECT_FALSE(made.made);
    EXPECT_FALSE(fs::exists(dir.path() / "voltab/VOLTAB.DAT"));

    dir.write("config", "a file where a directory should be");
    made = create(*real_host_fs(), dir.path() / "config/voltab/VOLTAB.DAT", "x");
    EXPECT_EQ(made.fault, ENOTDIR);
    EXPECT_FALSE(made.made);
}

// Lines added to a file of the user's: the same file, through a link too (dotfiles kept
// elsewhere), its mode as it was; none there is an error, not a new file.
TEST(AppendFile, TheFileStaysTheUsersOwn) {
    test::TempDir dir;
    auto host = real_host_fs();
    dir.write("dotfiles/drive-letters", "C=/\n");
    fs::permissions(dir.path() / "dotfiles/drive-letters", fs::perms(0640));
    fs::create_symlink(dir.path() / "dotfiles/drive-letters", dir.path() / "drive-letters");
    hostlink::DoneReply done = ask<hostlink::DoneReply>(
        *host, hostlink::request::AppendFile{(dir.path() / "drive-letters").string(), "D=/mnt\n"});
    EXPECT_EQ(done.fault, 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "drive-letters"));
    EXPECT_EQ(read_text(dir.path() / "dotfiles/drive-letters"), "C=/\nD=/mnt\n");
    EXPECT_EQ(fs::status(dir.path() / "dotfiles/drive-letters").permissions(), fs::perms(0640));

    done = ask<hostlink::DoneReply>(
        *host, hostlink::request::AppendFile{(dir.path() / "none").string(), "D=/mnt\n"});
    EXPECT_EQ(done.fault, ENOENT);
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
}

TEST(ReadSmallFile, TheFileWholeOrWhyNot) {
    test::TempDir dir;
    auto host = real_host_fs();
    dir.write("voltab/drive-letters", "C=/\nD=/home\n");
    dir.write("a-file", "x");
    dir.write("big", std::string(5000, 'x'));
    struct Case {
        const char* path;
        hostlink::Found found;
        int fault;
        std::string contents;
    };
    const Case cases[] = {
        {"voltab/drive-letters", hostlink::Found::yes, 0, "C=/\nD=/home\n"},
        {"voltab/other", hostlink::Found::no_file, 0, ""},
        {"missing/drive-letters", hostlink::Found::no_path, 0, ""},
        {"a-file/drive-letters", hostlink::Found::no_path, 0, ""},
        {"big", hostlink::Found::yes, EFBIG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        hostlink::ContentsReply reply = ask<hostlink::ContentsReply>(
            *host, hostlink::request::ReadSmallFile{(dir.path() / c.path).string(), 4096});
        EXPECT_EQ(reply.found, c.found);
        EXPECT_EQ(reply.fault, c.fault);
        EXPECT_EQ(reply.contents, c.contents);
    }
}

}  // namespace
}  // namespace voltab::hostside
