// The drive and directory calls against the DOS kernel, on drives in temporary directories.

#include "dos/drive_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dos/resident_service.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/layout.h"
#include "tests/support/headless.h"
#include "tests/support/thread_helpers.h"

namespace voltab::dos {
namespace {

namespace fs = std::filesystem;

constexpr int16_t drive_c = 3;
constexpr int16_t drive_d = 4;
constexpr int16_t drive_e = 5;   // mapped onto a directory that does not exist: not ready
constexpr int16_t drive_z = 26;  // not mapped

constexpr int16_t drive_f = 6;  // a real directory whose host calls fail as set in FaultyFs

// The real host, except that calls under `faulty_root` fail with the errno values set here.
class FaultyFs final : public hostside::ForwardingFs {
  public:
    std::string faulty_root;
    int make_directory_error = 0;
    int statvfs_error = 0;

    int statvfs(const std::string& path, struct statvfs& out) override {
        return under(path) && statvfs_error ? statvfs_error : ForwardingFs::statvfs(path, out);
    }
    int make_directory(const std::string& path) override {
        return under(path) && make_directory_error ? make_directory_error
                                                   : ForwardingFs::make_directory(path);
    }

  private:
    bool under(const std::string& path) const { return path.rfind(faulty_root, 0) == 0; }
};

std::string dos_path(const std::string& text) {
    return text + '\0';
}

// C: and D: on temporary directories, E: on a missing one; the service installed.
class DriveCalls : public ::testing::Test {
  protected:
    DriveCalls()
        : root_(make_root()),
          faulty_(make_faulty(root_)),
          console_(h_.pc),
          kernel_(h_.pc, console_, options(root_, faulty_)) {
        kernel_.install();
        int16_t function = control_function::install;
        int16_t status = 0;
        service_control(h_.pc, service_, function, status);
    }
    ~DriveCalls() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static fs::path make_root() {
        std::string pattern = (fs::temp_directory_path() / "voltab-dos-XXXXXX").string();
        fs::path root = mkdtemp(pattern.data());
        fs::create_directories(root / "c" / "UTIL");
        fs::create_directories(root / "d" / "PROJECTS");
        fs::create_directories(root / "f");
        return root;
    }
    static std::shared_ptr<FaultyFs> make_faulty(const fs::path& root) {
        auto faulty = std::make_shared<FaultyFs>();
        faulty->faulty_root = (root / "f").string();
        return faulty;
    }
    static doskernel::KernelOptions options(const fs::path& root,
                                            std::shared_ptr<FaultyFs> faulty) {
        doskernel::KernelOptions o;
        o.drives = {{'C', (root / "c").string()},
                    {'D', (root / "d").string()},
                    {'E', (root / "gone").string()},
                    {'F', (root / "f").string()}};
        o.helpers = voltab::test::thread_helpers(std::move(faulty));
        o.host_cwd = (root / "c").string();
        return o;
    }

    int16_t directory(int16_t function, int16_t& drive, std::string& path) {
        int16_t error = 12345;
        drive_directory_call(h_.pc, function, drive, path, error);
        return error;
    }
    std::string current(int16_t drive_number, int16_t* default_drive = nullptr) {
        std::string path(65, ' ');
        int16_t drive = drive_number;
        EXPECT_EQ(directory(1, drive, path), 0);
        if (default_drive) {
            *default_drive = drive;
        }
        return path.substr(0, path.find('\0'));
    }

    struct FreeSpace {
        int16_t error;
        int16_t ah, al, bh, bl, ch, cl, dh, dl;
    };
    FreeSpace free_space(int16_t drive) {
        int16_t ds = 0, error = 777, intno = 0x21, es = 0, si = 0, di = 0;
        int16_t ah = 0x36, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0, dl = drive;
        call_interrupt(h_.pc, ds, error, intno, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
        return {error, ah, al, bh, bl, ch, cl, dh, dl};
    }

    fs::path root_;
    std::shared_ptr<FaultyFs> faulty_;
    ::voltab::test::HeadlessPc h_;
    console::Console console_;
    doskernel::DosKernel kernel_;
    ResidentService service_;
};

TEST_F(DriveCalls, ChangeOnANotReadyDriveIsDriveNotReadyWithoutAPrompt) {
    auto screen = h_.screen();
    std::string path = dos_path("\\");
    int16_t drive = drive_e;
    EXPECT_EQ(directory(2, drive, path), 2);
    EXPECT_EQ(drive, drive_e);  // the select itself worked
    EXPECT_EQ(h_.screen(), screen);
}

TEST_F(DriveCalls, CurrentDirectoryOfAnUnmappedLetterIsInvalidDrive) {
    std::string path(65, ' ');
    int16_t drive = drive_z;
    EXPECT_EQ(directory(1, drive, path), 271);
    EXPECT_EQ(drive, drive_c);
}

TEST_F(DriveCalls, CurrentDirectoryOfANotReadyDriveIsItsCriticalError) {
    std::string path(65, ' ');
    int16_t drive = drive_e;
    EXPECT_EQ(directory(1, drive, path), 2);
    EXPECT_EQ(drive, drive_c);
}

TEST_F(DriveCalls, RootDirectoryIsAnEmptyName) {
    std::string path(65, ' ');
    int16_t drive = drive_d;
    EXPECT_EQ(directory(1, drive, path), 0);
    EXPECT_EQ(path[0], '\0');
    EXPECT_EQ(path.size(), 65u);
}

TEST_F(DriveCalls, DriveZeroIsTheDefaultDrive) {
    std::string path = dos_path("\\UTIL");
    int16_t drive = drive_c;
    ASSERT_EQ(directory(2, drive, path), 0);
    int16_t default_drive = 0;
    EXPECT_EQ(current(0, &default_drive), "UTIL");
    EXPECT_EQ(default_drive, drive_c);
}

TEST_F(DriveCalls, ChangeWithDriveZeroChangesOnlyTheDirectory) {
    std::string path = dos_path("D:\\PROJECTS");
    int16_t drive = 0;
    EXPECT_EQ(directory(2, drive, path), 0);
    EXPECT_EQ(drive, drive_c);
    EXPECT_EQ(current(drive_d), "PROJECTS");
    EXPECT_EQ(current(drive_c), "");

    path = dos_path("UTIL");
    EXPECT_EQ(directory(2, drive, path), 0);
    EXPECT_EQ(current(0), "UTIL");
}

TEST_F(DriveCalls, SelectThenFailedChangeLeavesTheNewDriveSelected) {
    std::string path = dos_path("\\NOWHERE");
    int16_t drive = drive_d;
    EXPECT_EQ(directory(2, drive, path), 259);  // path not found
    EXPECT_EQ(drive, drive_d);
    EXPECT_EQ(kernel_.current_drive(), drive_d - 1);
}

TEST_F(DriveCalls, SelectOfAnUnmappedLetterKeepsTheDefaultDrive) {
    std::string path = dos_path("\\UTIL");
    int16_t drive = drive_z;
    directory(2, drive, path);
    EXPECT_EQ(drive, drive_c);
}

TEST_F(DriveCalls, MakeAndRemoveDirectory) {
    std::string path = dos_path("\\NEW");
    int16_t drive = 0;
    EXPECT_EQ(directory(3, drive, path), 0);
    EXPECT_TRUE(fs::is_directory(root_ / "c" / "NEW"));
    EXPECT_EQ(directory(3, drive, path), 261);  // exists: access denied
    EXPECT_EQ(directory(4, drive, path), 0);
    EXPECT_FALSE(fs::exists(root_ / "c" / "NEW"));
    EXPECT_EQ(directory(4, drive, path), 259);
}

TEST_F(DriveCalls, WriteProtectedDriveGivesDosError83) {
    faulty_->make_directory_error = EROFS;
    std::string path = dos_path("F:\\NEW");
    int16_t drive = 0;
    EXPECT_EQ(directory(3, drive, path), 0x0153);
    EXPECT_FALSE(fs::exists(root_ / "f" / "NEW"));
}

TEST_F(DriveCalls, FreeSpaceOnAFailingDriveIsGeneralFailure) {
    faulty_->statvfs_error = EIO;
    FreeSpace f = free_space(drive_f);
    EXPECT_EQ(f.error, 12);
}

TEST_F(DriveCalls, CriticalErrorVectorIsGivenBackAfterEachCall) {
    pc::FarPtr before = h_.pc.vector(0x24);
    std::string path(65, ' ');
    int16_t drive = drive_e;
    directory(1, drive, path);
    free_space(drive_e);
    EXPECT_EQ(h_.pc.vector(0x24), before);
}

TEST_F(DriveCalls, FreeSpaceOfALocalDriveSucceeds) {
    FreeSpace f = free_space(drive_c);
    EXPECT_EQ(f.error, 0);
    int sectors_per_cluster = f.ah * 256 + f.al;
    int bytes_per_sector = f.ch * 256 + f.cl;
    int total = uint8_t(f.dh) * 256 + uint8_t(f.dl);
    EXPECT_GT(sectors_per_cluster, 0);
    EXPECT_GT(bytes_per_sector, 0);
    EXPECT_GT(total, 0);
}

TEST_F(DriveCalls, FreeSpaceOfANotReadyDriveIsItsCriticalError) {
    FreeSpace f = free_space(drive_e);
    EXPECT_EQ(f.error, 2);
    EXPECT_EQ(f.ah, 0);
    EXPECT_EQ(f.al, 2);
}

TEST_F(DriveCalls, FreeSpaceOfAnUnmappedLetterIsNoError) {
    FreeSpace f = free_space(drive_z);
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(f.ah, 255);
    EXPECT_EQ(f.al, 255);
}

// The service's own contract with DOS behind it, as any program would use it.
TEST_F(DriveCalls, ForwardedDosCallOutcomes) {
    struct Case {
        const char* name;
        uint8_t function;
        uint8_t drive;
        bool carry;
        uint16_t ax;  // 0: not compared
    };
    const Case cases[] = {
        {"current directory of C:", 0x47, 3, false, 0},
        {"current directory of an unmapped letter", 0x47, 26, true, 0x010F},
        {"current directory of a not-ready drive", 0x47, 5, true, 2},
        {"free space of a not-ready drive", 0x36, 5, true, 2},
        {"free space of an unmapped letter", 0x36, 26, false, 0xFFFF},
    };
    pc::Pc& pc = h_.pc;
    for (const Case& c : cases) {
        pc.regs.ax.set_h(service_function::hook_critical_errors);
        pc.interrupt(service_interrupt);
        pc.regs.ds = pc::layout::program_data;
        pc.regs.si = 0x0800;
        pc.regs.dx.set_l(c.drive);
        pc.push(uint16_t(c.function << 8));
        pc.regs.ax.set_h(service_function::dos_call);
        pc.interrupt(service_interrupt);
        pc.pop();
        EXPECT_EQ(pc.regs.carry(), c.carry) << c.name;
        if (c.ax != 0) {
            EXPECT_EQ(pc.regs.ax.x, c.ax) << c.name;
        }
        pc.regs.ax.set_h(service_function::release_critical_errors);
        pc.interrupt(service_interrupt);
    }
}

}  // namespace
}  // namespace voltab::dos
