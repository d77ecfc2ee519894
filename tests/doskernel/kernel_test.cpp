// The int 21h functions on drives that are temporary directories.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/doskernel/kernel_fixture.h"

namespace voltab::doskernel::test {
namespace {

namespace fs = std::filesystem;

class Kernel : public ::testing::Test {
  protected:
    Kernel()
        : c_root(tree.dir("c")),
          d_root(tree.dir("d")),
          dos(KernelHarness::options({{'C', c_root}, {'D', d_root}})) {}

    std::string cwd(uint8_t drive = 0) {
        std::string out;
        Reply r = dos.current_directory(drive, out);
        EXPECT_FALSE(r.carry);
        return out;
    }

    TempTree tree;
    std::string c_root;
    std::string d_root;
    KernelHarness dos;
};

TEST_F(Kernel, SelectDiskAndCurrentDisk) {
    EXPECT_EQ(dos.call(0x19).ax & 0xFF, 2);  // C:
    Reply r = dos.call(0x0E, 0, 0, 0, 3);
    EXPECT_EQ(r.ax & 0xFF, 26);
    EXPECT_EQ(dos.call(0x19).ax & 0xFF, 3);
    // An unmapped letter leaves the current drive as it is.
    r = dos.call(0x0E, 0, 0, 0, 16);
    EXPECT_EQ(r.ax & 0xFF, 26);
    EXPECT_EQ(dos.kernel.current_drive(), 3);
}

TEST_F(Kernel, ChangeDirectoryAndReadItBack) {
    tree.dir("c/Util/Deep");
    EXPECT_EQ(cwd(), "");
    EXPECT_FALSE(dos.path_call(0x3B, "UTIL").carry);  // host spelling "Util"
    EXPECT_EQ(cwd(), "UTIL");
    EXPECT_FALSE(dos.path_call(0x3B, "deep").carry);
    EXPECT_EQ(cwd(3), "UTIL\\DEEP");
    EXPECT_FALSE(dos.path_call(0x3B, "..").carry);
    EXPECT_EQ(cwd(), "UTIL");
    EXPECT_FALSE(dos.path_call(0x3B, "\\").carry);
    EXPECT_EQ(cwd(), "");
    // ".." at the root stays at the root: nothing above the drive's directory.
    EXPECT_FALSE(dos.path_call(0x3B, "..\\..\\..").carry);
    EXPECT_EQ(cwd(), "");
    EXPECT_EQ(dos.kernel.current_directory(2), "");
}

TEST_F(Kernel, ChangeDirectoryOnAnotherDriveKeepsTheCurrentDrive) {
    tree.dir("d/nas");
    EXPECT_FALSE(dos.path_call(0x3B, "D:\\NAS").carry);
    EXPECT_EQ(dos.kernel.current_drive(), 2);
    EXPECT_EQ(cwd(4), "NAS");
    EXPECT_EQ(cwd(3), "");
}

TEST_F(Kernel, ChangeDirectoryFailures) {
    tree.file("c/FILE.TXT", "x");
    tree.dir("c/" + std::string(60, 'A'));
    const std::string too_long = std::string(60, 'A') + "\\ABCD";
    const char* cases[] = {"NOWHERE", "FILE.TXT", "FILE.TXT\\X",   "Q:\\", "1:\\",
                           "A*",      "",         too_long.c_str()};
    for (const char* path : cases) {
        Reply r = dos.path_call(0x3B, path);
        EXPECT_TRUE(r.carry) << path;
        EXPECT_EQ(r.ax, 3) << path;
    }
    EXPECT_EQ(cwd(), "");
}

TEST_F(Kernel, CurrentDirectoryWritesAtMost64Bytes) {
    std::string name(63, 'B');
    tree.dir("c/" + name);
    ASSERT_FALSE(dos.path_call(0x3B, name).carry);
    for (uint16_t i = 0; i < 80; ++i) {
        dos.h.pc.memory.write8(KernelHarness::data, uint16_t(KernelHarness::io_buffer + i), 0xAA);
    }
    EXPECT_EQ(cwd(), name);
    EXPECT_EQ(dos.h.pc.memory.read8(KernelHarness::data, KernelHarness::io_buffer + 63), 0);
    EXPECT_EQ(dos.h.pc.memory.read8(KernelHarness::data, KernelHarness::io_buffer + 64), 0xAA);
}

TEST_F(Kernel, CurrentDirectoryOfAnUnmappedLetterIsInvalidDrive) {
    std::string out;
    for (uint8_t drive : {1, 5, 26, 27, 200}) {
        Reply r = dos.current_directory(drive, out);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 15);
    }
}

TEST_F(Kernel, MakeAndRemoveDirectories) {
    EXPECT_FALSE(dos.path_call(0x39, "NEW").carry);
    EXPECT_TRUE(fs::is_directory(c_root + "/NEW"));
    struct Case {
        uint8_t function;
        const char* path;
        uint16_t error;
    };
    tree.file("c/NEW/INSIDE.TXT", "x");
    const Case failures[] = {
        {0x39, "new", 5},                                      // exists, in any case
        {0x39, "NONE\\SUB", 3},                                // no parent
        {0x39, "\\", 5},                                       // the root
        {0x3A, "NEW", 5},                                      // not empty
        {0x3A, "GONE", 3},      {0x3A, "NEW\\INSIDE.TXT", 3},  // not a directory
    };
    for (const Case& c : failures) {
        Reply r = dos.path_call(c.function, c.path);
        EXPECT_TRUE(r.carry) << c.path;
        EXPECT_EQ(r.ax, c.error) << c.path;
    }
    fs::remove(c_root + "/NEW/INSIDE.TXT");
    ASSERT_FALSE(dos.path_call(0x3B, "NEW").carry);
    Reply current = dos.path_call(0x3A, "\\NEW");
    EXPECT_TRUE(current.carry);
    EXPECT_EQ(current.ax, 16);  // the current directory
    ASSERT_FALSE(dos.path_call(0x3B, "\\").carry);
    EXPECT_FALSE(dos.path_call(0x3A, "new").carry);
    EXPECT_FALSE(fs::exists(c_root + "/NEW"));
}

TEST_F(Kernel, OpenReadAndCloseAFile) {
    std::string content;
    for (int i = 0; i < 300; ++i) {
        content += char('A' + i % 26);
    }
    tree.file("c/util/voltab.dat", content);
    Reply open = dos.path_call(0x3D, "C:\\UTIL\\VOLTAB.DAT", 0);
    ASSERT_FALSE(open.carry);
    uint16_t handle = open.ax;
    EXPECT_GE(handle, 5);
    std::string read;
    for (;;) {
        Reply r = dos.call(0x3F, 0, handle, 128, KernelHarness::io_buffer);
        ASSERT_FALSE(r.carry);
        if (r.ax == 0) {
            break;
        }
        EXPECT_LE(r.ax, 128);
        read += dos.h.pc.memory.read_bytes(KernelHarness::data, KernelHarness::io_buffer, r.ax);
    }
    EXPECT_EQ(read, content);
    EXPECT_FALSE(dos.call(0x3E, 0, handle).carry);
    Reply after = dos.call(0x3F, 0, handle, 128, KernelHarness::io_buffer);
    EXPECT_TRUE(after.carry);
    EXPECT_EQ(after.ax, 6);
    EXPECT_EQ(dos.call(0x3E, 0, handle).ax, 6);
}

// Where the kernel is asked to (the screen's run), a UTF-8 text file reaches the program in
// CP437, as DOS programs read text; a file in CP437 already, or any file otherwise, as it is.
TEST(KernelText, AUtf8TextFileIsReadInCp437WhereAsked) {
    struct Case {
        std::string file;
        bool as_cp437;
        std::string read;
    };
    const Case cases[] = {
        {"3Caf\xC3\xA9 \xE2\x82\xAC\r\n", true, "3Caf\x82 ?\r\n"},
        {"3Caf\xC3\xA9 \xE2\x82\xAC\r\n", false, "3Caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"3Caf\x82\r\n", true, "3Caf\x82\r\n"},
        {"3Local\r\n", true, "3Local\r\n"},
        {std::string(300, 'x') + "\xC3\xA9", true, std::string(300, 'x') + "\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.read));
        TempTree tree;
        tree.file("c/VOLTAB.DAT", c.file);
        KernelOptions options = KernelHarness::options({{'C', tree.dir("c")}});
        options.utf8_text_as_cp437 = c.as_cp437;
        KernelHarness dos(std::move(options));
        Reply open = dos.path_call(0x3D, "C:\\VOLTAB.DAT", 0);
        ASSERT_FALSE(open.carry);
        std::string read;
        for (;;) {
            Reply r = dos.call(0x3F, 0, open.ax, 128, KernelHarness::io_buffer);
            ASSERT_FALSE(r.carry);
            if (r.ax == 0) {
                break;
            }
            read += dos.h.pc.memory.read_bytes(KernelHarness::data, KernelHarness::io_buffer, r.ax);
        }
        EXPECT_EQ(read, c.read);
        EXPECT_FALSE(dos.call(0x3E, 0, open.ax).carry);
    }
}

TEST_F(Kernel, OpenRefusals) {
    tree.file("c/A.TXT", "a");
    tree.dir("c/DIR");
    struct Case {
        const char* path;
        uint8_t mode;
        uint16_t error;
    };
    const Case cases[] = {
        {"A.TXT", 1, 5},  {"A.TXT", 2, 5}, {"A.TXT", 3, 12},
        {"A.TXT", 7, 12}, {"B.TXT", 0, 2}, {"NO\\A.TXT", 0, 3},
        {"DIR", 0, 5},    {"\\", 0, 2},    {"Q:\\A.TXT", 0, 3},
    };
    for (const Case& c : cases) {
        Reply r = dos.path_call(0x3D, c.path, c.mode);
        EXPECT_TRUE(r.carry) << c.path << " mode " << int(c.mode);
        EXPECT_EQ(r.ax, c.error) << c.path << " mode " << int(c.mode);
    }
    // Sharing bits do not matter for reading.
    EXPECT_FALSE(dos.path_call(0x3D, "A.TXT", 0x40).carry);
}

TEST_F(Kernel, HandlesRunOut) {
    tree.file("c/A.TXT", "a");
    int opened = 0;
    for (;; ++opened) {
        Reply r = dos.path_call(0x3D, "A.TXT", 0);
        if (r.carry) {
            EXPECT_EQ(r.ax, 4);
            break;
        }
    }
    EXPECT_EQ(opened, FileTable::handle_limit - FileTable::first_file);
}

TEST_F(Kernel, FreeSpaceMatchesStatvfs) {
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(c_root.c_str(), &vfs), 0);
    for (uint8_t drive : {0, 3}) {
        Reply r = dos.call(0x36, 0, 0, 0, drive);
        EXPECT_FALSE(r.carry);
        uint64_t cluster = uint64_t(r.ax) * r.cx;
        uint64_t total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
        EXPECT_LE(cluster * r.dx, total);
        EXPECT_LT(total - cluster * r.dx, cluster);
        EXPECT_LE(r.bx, r.dx);
    }
}

TEST(DriveStatuses, EveryMappedDriveWithItsStateAndSpace) {
    TempTree tree;
    const std::string c_root = tree.dir("c");
    const std::string missing = tree.path() + "/gone";
    KernelHarness dos(KernelHarness::options({{'C', c_root}, {'N', missing}}));
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(c_root.c_str(), &vfs), 0);

    std::vector<DriveStatus> statuses = dos.kernel.drive_statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].letter, 'C');
    EXPECT_EQ(statuses[0].root.path(), c_root);
    EXPECT_TRUE(statuses[0].ready);
    EXPECT_TRUE(statuses[0].space_known);
    EXPECT_EQ(statuses[0].total_bytes, uint64_t(vfs.f_blocks) * vfs.f_frsize);
    EXPECT_EQ(statuses[1].letter, 'N');
    EXPECT_EQ(statuses[1].root.path(), missing);
    EXPECT_FALSE(statuses[1].ready);
    EXPECT_FALSE(statuses[1].space_known);
}

TEST_F(Kernel, FreeSpaceOfAnInvalidDriveLeavesCarryAlone) {
    for (bool carry : {false, true}) {
        pc::Registers& regs = dos.h.pc.regs;
        regs.ax.set(0x36, 0);
        regs.dx.x = 17;  // Q:
        regs.set_carry(carry);
        dos.h.pc.interrupt(int_dos);
        EXPECT_EQ(regs.ax.x, 0xFFFF);
        EXPECT_EQ(regs.carry(), carry);
    }
}

TEST_F(Kernel, VectorsAndTransferArea) {
    pc::FarPtr handler{0x5000, 0x0010};
    dos.h.pc.install_handler(handler, [](pc::Pc&) { return pc::HandlerExit::iret; });
    pc::Registers& regs = dos.h.pc.regs;
    regs.ax.set(0x25, 0x66);
    regs.ds = handler.segment;
    regs.dx.x = handler.offset;
    dos.h.pc.interrupt(int_dos);
    EXPECT_FALSE(regs.carry());
    Reply got = dos.call(0x35, 0x66);
    EXPECT_EQ(regs.es, handler.segment);
    EXPECT_EQ(got.bx, handler.offset);

    // No handler at DS:DX: refused, the vector stays.
    regs.ax.set(0x25, 0x66);
    regs.ds = 0x6000;
    regs.dx.x = 0x1234;
    dos.h.pc.interrupt(int_dos);
    EXPECT_TRUE(regs.carry());
    EXPECT_EQ(dos.h.pc.vector(0x66), handler);

    dos.call(0x1A, 0, 0, 0, 0x0400);
    dos.call(0x2F);
    EXPECT_EQ(regs.es, KernelHarness::data);
    EXPECT_EQ(regs.bx.x, 0x0400);
}

TEST_F(Kernel, TheProgramsEnvironmentNamesTheInterpreter) {
    const pc::Memory& mem = dos.h.pc.memory;
    uint16_t env = mem.read16(pc::layout::program_psp, 0x2C);
    EXPECT_EQ(mem.read_asciiz(env, 0), "COMSPEC=C:\\COMMAND.COM");
}

TEST_F(Kernel, ResizeTheProgramsBlock) {
    pc::Registers& regs = dos.h.pc.regs;
    auto resize = [&](uint16_t segment, uint16_t paragraphs) {
        regs.ax.set(0x4A, 0);
        regs.es = segment;
        regs.bx.x = paragraphs;
        regs.set_carry(false);
        dos.h.pc.interrupt(int_dos);
        return Reply{regs.carry(), regs.ax.x, regs.bx.x};
    };
    EXPECT_FALSE(resize(pc::layout::program_psp, pc::layout::program_paragraphs).carry);
    Reply too_much = resize(pc::layout::program_psp, 0xFFFF);
    EXPECT_TRUE(too_much.carry);
    EXPECT_EQ(too_much.ax, 8);
    EXPECT_EQ(too_much.bx, pc::layout::memory_top - pc::layout::program_psp);
    EXPECT_FALSE(resize(pc::layout::program_psp, too_much.bx).carry);
    Reply wrong = resize(0x4000, 0x100);
    EXPECT_TRUE(wrong.carry);
    EXPECT_EQ(wrong.ax, 9);
}

class RecordingInterpreter : public interpreter::CommandInterpreter {
  public:
    int run(std::string_view tail) override {
        tails.emplace_back(tail);
        return 7;
    }
    std::vector<std::string> tails;
};

// EXEC as a program makes it: name at DS:DX, parameter block at ES:BX.
Reply exec(KernelHarness& dos, const std::string& program, const std::string& tail,
           bool shrink = true) {
    pc::Pc& pc = dos.h.pc;
    pc::Registers& regs = pc.regs;
    if (shrink) {
        regs.ax.set(0x4A, 0);
        regs.es = pc::layout::program_psp;
        regs.bx.x = pc::layout::program_paragraphs;
        pc.interrupt(int_dos);
    }
    constexpr uint16_t block = 0x0300, tail_at = 0x0400;
    pc.memory.write8(KernelHarness::data, tail_at, uint8_t(tail.size()));
    pc.memory.write_string(KernelHarness::data, tail_at + 1, tail + "\r");
    pc.memory.write16(KernelHarness::data, block, 0);
    pc.memory.write_far(KernelHarness::data, block + 2, {KernelHarness::data, tail_at});
    pc.memory.write_string(KernelHarness::data, KernelHarness::path_buffer, program);
    pc.memory.write8(KernelHarness::data, uint16_t(KernelHarness::path_buffer + program.size()), 0);
    regs.ax.set(0x4B, 0);
    regs.ds = KernelHarness::data;
    regs.dx.x = KernelHarness::path_buffer;
    regs.es = KernelHarness::data;
    regs.bx.x = block;
    regs.set_carry(false);
    pc.interrupt(int_dos);
    return Reply{regs.carry(), regs.ax.x};
}

TEST_F(Kernel, ExecHandsTheTailToTheInterpreter) {
    RecordingInterpreter interpreter;
    Reply none = exec(dos, "C:\\COMMAND.COM", "/C NET");
    EXPECT_TRUE(none.carry);
    EXPECT_EQ(none.ax, 2);

    dos.kernel.set_interpreter(&interpreter);
    EXPECT_FALSE(exec(dos, "c:/command.com", "/C NET").carry);
    ASSERT_EQ(interpreter.tails, std::vector<std::string>{"/C NET"});
    EXPECT_EQ(dos.call(0x4D).ax, 7);

    Reply other = exec(dos, "C:\\NET.EXE", "");
    EXPECT_TRUE(other.carry);
    EXPECT_EQ(other.ax, 2);
}

TEST(KernelMemory, ExecWithoutFreeMemoryFails) {
    TempTree tree;
    KernelHarness dos(KernelHarness::options({{'C', tree.path()}}));
    RecordingInterpreter interpreter;
    dos.kernel.set_interpreter(&interpreter);
    Reply r = exec(dos, "C:\\COMMAND.COM", "/C NET", false);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    EXPECT_TRUE(interpreter.tails.empty());
}

TEST_F(Kernel, TerminateRecordsTheExitCode) {
    EXPECT_FALSE(dos.kernel.exit_code());
    dos.call(0x4C, 3);
    EXPECT_EQ(dos.kernel.exit_code(), 3);
}

TEST_F(Kernel, UnknownFunctionsAreRefused) {
    Reply r = dos.call(0x99);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 1);
}

TEST_F(Kernel, SymbolicLinksStayInsideTheDrive) {
    std::string outside = tree.dir("outside");
    tree.dir("c/real");
    fs::create_directory_symlink(outside, c_root + "/OUT");
    fs::create_directory_symlink(c_root + "/real", c_root + "/IN");
    fs::create_directory_symlink("../outside", c_root + "/UP");
    EXPECT_EQ(dos.path_call(0x3B, "OUT").ax, 3);
    EXPECT_EQ(dos.path_call(0x3B, "UP").ax, 3);
    EXPECT_FALSE(dos.kernel.host_path("C:\\OUT"));
    EXPECT_FALSE(dos.path_call(0x3B, "IN").carry);
    EXPECT_EQ(cwd(), "IN");
}

TEST_F(Kernel, ExactSpellingBeforeOtherCases) {
    tree.file("c/notes", "lower");
    tree.file("c/NOTES", "upper");
    tree.file("c/Mixed", "mixed");
    EXPECT_EQ(dos.kernel.host_path("C:\\NOTES"), fs::canonical(c_root).string() + "/NOTES");
    EXPECT_EQ(dos.kernel.host_path("notes"), fs::canonical(c_root).string() + "/notes");
    EXPECT_EQ(dos.kernel.host_path("MIXED"), fs::canonical(c_root).string() + "/Mixed");
    // A file not there yet resolves to its place; a missing directory does not.
    EXPECT_EQ(dos.kernel.host_path("NEW.TXT"), fs::canonical(c_root).string() + "/NEW.TXT");
    // A directory that is not there yet: as written, where DOS would look for it.
    EXPECT_EQ(dos.kernel.host_path("NODIR\\NEW.TXT"),
              fs::canonical(c_root).string() + "/NODIR/NEW.TXT");
    EXPECT_FALSE(dos.kernel.host_path("Q:\\X"));
}

// Where DOS starts: the drive holding the working directory, its directory when DOS can
// spell it.
struct StartCase {
    const char* name;
    std::vector<std::string> dirs;                     // made under the tree
    std::vector<std::pair<char, std::string>> drives;  // letter, directory under the tree
    std::string host_cwd;                              // under the tree, as getcwd() gives it
    uint8_t drive;
    std::string directory;
    std::vector<std::pair<std::string, std::string>> links = {};  // symlink, its target
};

class StartDirectory : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartDirectory, ComesFromTheWorkingDirectory) {
    const StartCase& c = GetParam();
    TempTree tree;
    for (const std::string& d : c.dirs) {
        tree.dir(d);
    }
    for (const auto& [link, target] : c.links) {
        fs::create_directory_symlink(tree.path() + "/" + target, tree.path() + "/" + link);
    }
    std::vector<DriveMapping> drives;
    for (const auto& [letter, dir] : c.drives) {
        drives.push_back({letter, tree.path() + "/" + dir});
    }
    KernelHarness dos(KernelHarness::options(drives, tree.path() + "/" + c.host_cwd));
    EXPECT_EQ(dos.kernel.current_drive(), c.drive);
    EXPECT_EQ(dos.kernel.current_directory(c.drive), c.directory);
}

const std::string long_name(64, 'L');

INSTANTIATE_TEST_SUITE_P(
    Kernel, StartDirectory,
    ::testing::Values(
        StartCase{"InsideC", {"c/src/app"}, {{'C', "c"}}, "c/src/app", 2, "SRC\\APP"},
        // The working directory is physical; the drive's root was written through a link.
        StartCase{"DriveMappedThroughALink",
                  {"srv/c/UTIL"},
                  {{'C', "link-to-c"}},
                  "srv/c/UTIL",
                  2,
                  "UTIL",
                  {{"link-to-c", "srv/c"}}},
        StartCase{"DeepestDriveWins",
                  {"c/net/share/x"},
                  {{'C', "c"}, {'N', "c/net/share"}},
                  "c/net/share/x",
                  13,
                  "X"},
        StartCase{"AtADrivesRoot", {"c", "d"}, {{'C', "c"}, {'D', "d"}}, "d", 3, ""},
        StartCase{"OutsideEveryDrive", {"c", "elsewhere"}, {{'C', "c"}}, "elsewhere", 2, ""},
        StartCase{"NoCFirstMappedDrive", {"m", "n", "x"}, {{'N', "n"}, {'M', "m"}}, "x", 12, ""},
        StartCase{"UnspellableComponent", {"c/caf\xc3\xa9"}, {{'C', "c"}}, "c/caf\xc3\xa9", 2, ""},
        StartCase{"TooLong", {"c/" + long_name}, {{'C', "c"}}, "c/" + long_name, 2, ""},
        StartCase{"UpperCaseNameTakenBySibling", {"c/src", "c/SRC"}, {{'C', "c"}}, "c/src", 2, ""},
        StartCase{"PrefixIsNotContainment", {"c", "cc/x"}, {{'C', "c"}}, "cc/x", 2, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Kernel, CwdFileHoldsTheHostDirectory) {
    tree.dir("d/Work");
    std::string file = tree.path() + "/cwd.txt";
    KernelOptions o = KernelHarness::options({{'C', c_root}, {'D', d_root}});
    o.cwd_file = file;
    KernelHarness logged(std::move(o));
    std::ofstream(file) << "old content that is longer than the new one\n";
    logged.call(0x0E, 0, 0, 0, 3);
    ASSERT_FALSE(logged.path_call(0x3B, "WORK").carry);
    logged.kernel.write_cwd_file();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), fs::canonical(d_root).string() + "/Work");
    EXPECT_EQ(logged.kernel.current_host_path(), text.str());
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(tree.path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1u);  // no temporary left behind
}

// Helpers that never answer: the test holds their ends and reads what the kernel asked.
class SilentHelpers final : public hostlink::HelperLauncher {
  public:
    ~SilentHelpers() override {
        for (int fd : theirs_) {
            ::close(fd);
        }
    }
    std::vector<hostlink::Launched> launch(size_t count) override {
        std::vector<hostlink::Launched> ours(count);
        for (hostlink::Launched& launched : ours) {
            int sv[2];
            ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv);
            launched.socket = sv[0];
            theirs_.push_back(sv[1]);
        }
        return ours;
    }
    // Every request that has come so far, on any helper.
    std::vector<hostlink::HostRequest> asked() {
        std::vector<hostlink::HostRequest> out;
        char buffer[65536];
        for (int fd : theirs_) {
            for (;;) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0) {
                    break;
                }
                if (auto r = hostlink::decode_request(std::string_view(buffer, size_t(n)))) {
                    out.push_back(*r);
                }
            }
        }
        return out;
    }

  private:
    std::vector<int> theirs_;
};

// No cwd file is written anywhere without the setting: no helper is even asked to write one.
TEST_F(Kernel, NoCwdFileWhenUnset) {
    for (std::string setting : {std::string(), tree.path() + "/cwd.txt"}) {
        SCOPED_TRACE(setting.empty() ? "unset" : "set");
        auto helpers = std::make_shared<SilentHelpers>();
        KernelOptions o =
            KernelHarness::options({{'C', c_root}}, "/", std::chrono::milliseconds(100));
        o.helpers = helpers;
        o.cwd_file = setting;
        KernelHarness harness(std::move(o));
        int error = harness.kernel.write_cwd_file();
        std::vector<std::string> written;
        for (const hostlink::HostRequest& r : helpers->asked()) {
            if (const auto* write = std::get_if<hostlink::request::WriteFile>(&r)) {
                written.push_back(write->path);
            }
        }
        if (setting.empty()) {
            EXPECT_EQ(error, 0);
            EXPECT_TRUE(written.empty());
        } else {
            EXPECT_EQ(error, ETIMEDOUT);  // nobody answers here
            EXPECT_EQ(written, std::vector<std::string>{setting});
        }
    }
}

}  // namespace
}  // namespace voltab::doskernel::test
