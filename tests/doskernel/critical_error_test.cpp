// Drive faults become int 24h critical errors, with real missing directories and with faults
// injected below the host calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/doskernel/kernel_fixture.h"
#include "tests/support/fault_fs.h"
#include "tests/support/thread_helpers.h"

namespace voltab::doskernel::test {
namespace {

using namespace ::voltab::test;

using namespace std::chrono_literals;

constexpr pc::FarPtr test_handler{0x5000, 0x0000};
// Healthy calls take microseconds; a loaded machine may hold them up for many milliseconds.
constexpr std::chrono::milliseconds deadline = 1s;

// An int 24h handler that records what DOS told it, clobbers registers, and answers.
struct CriticalLog {
    struct Entry {
        uint8_t ah, al, di;
        pc::FarPtr device;
    };
    std::vector<Entry> entries;
    uint8_t answer = 3;

    void install(pc::Pc& pc) {
        pc.install_handler(test_handler, [this](pc::Pc& p) {
            pc::Registers& r = p.regs;
            entries.push_back({r.ax.h(), r.ax.l(), uint8_t(r.di), {r.bp, r.si}});
            r.bx.x = r.cx.x = r.dx.x = r.si = r.di = r.bp = 0xDEAD;
            r.ds = r.es = 0xBEEF;
            r.ax.set(0xEE, answer);
            return pc::HandlerExit::iret;
        });
        pc.set_vector(0x24, test_handler);
    }
};

class Critical : public ::testing::Test {
  protected:
    Critical()
        : c_root(tree.dir("c")), dos([&] {
              KernelOptions o = KernelHarness::options(
                  {{'C', c_root}, {'G', tree.path() + "/gone"}, {'F', tree.dir("f")}}, "/",
                  deadline);
              o.helpers = voltab::test::thread_helpers(faults);
              return o;
          }()) {
        log.install(dos.h.pc);
    }

    TempTree tree;
    std::string c_root;
    std::shared_ptr<FaultFs> faults = std::make_shared<FaultFs>();
    KernelHarness dos;
    CriticalLog log;
};

TEST_F(Critical, AMissingDirectoryIsDriveNotReady) {
    std::string out;
    Reply r = dos.current_directory(7, out);  // G:
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 83);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].di, 2);
    EXPECT_EQ(log.entries[0].al, 6);         // G: as 0 = A:
    EXPECT_EQ(log.entries[0].ah & 0x80, 0);  // a disk error
    EXPECT_EQ(log.entries[0].ah & 0x01, 0);  // a read
    EXPECT_EQ(log.entries[0].device, DosKernel::device_header);
}

// A share the drive letters keep, not mounted now: not ready, whatever the directory beneath
// its mount point holds, and never asked (the fault set there would say general failure).
TEST(CriticalUnmounted, AShareThatIsNotMountedIsNotReadyNeverTheDirectoryBeneath) {
    TempTree tree;
    const std::string beneath = tree.dir("mnt/projects");
    tree.file("mnt/projects/VOLTAB.DAT", "written while the share was away");
    auto faults = std::make_shared<FaultFs>();
    faults->fail(Call::stat, beneath, EIO);
    DriveMapping share{'S', beneath};
    share.unmounted = true;
    KernelOptions o = KernelHarness::options({{'C', tree.dir("c")}, share}, "/", deadline);
    o.helpers = voltab::test::thread_helpers(faults);
    KernelHarness dos(std::move(o));
    CriticalLog log;
    log.install(dos.h.pc);

    std::string out;
    Reply r = dos.current_directory(19, out);  // S:
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 83);
    EXPECT_TRUE(dos.path_call(0x3D, "S:\\VOLTAB.DAT", 0).carry);
    Reply space = dos.call(0x36, 0, 0, 0, 19);
    EXPECT_TRUE(space.carry);
    EXPECT_EQ(space.ax, 0xFFFF);
    ASSERT_FALSE(log.entries.empty());
    for (const CriticalLog::Entry& e : log.entries) {
        EXPECT_EQ(e.di, 2);  // drive not ready
        EXPECT_EQ(e.al, 18);
    }
    const std::vector<DriveStatus> statuses = dos.kernel.drive_statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0].ready);
    EXPECT_FALSE(statuses[1].ready);
    EXPECT_FALSE(dos.current_directory(3, out).carry);  // C: answers as ever
}

TEST_F(Critical, RegistersComeBackAsTheCallerHadThem) {
    pc::Registers& r = dos.h.pc.regs;
    r.ax.set(0x47, 0);
    r.dx.x = 7;
    r.bx.x = 0x1111;
    r.cx.x = 0x2222;
    r.si = 0x0200;
    r.di = 0x3333;
    r.bp = 0x4444;
    r.ds = KernelHarness::data;
    r.es = 0x5555;
    uint16_t sp = r.sp;
    dos.h.pc.interrupt(int_dos);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax.x, 83);
    EXPECT_EQ(r.bx.x, 0x1111);
    EXPECT_EQ(r.cx.x, 0x2222);
    EXPECT_EQ(r.dx.x, 7);
    EXPECT_EQ(r.si, 0x0200);
    EXPECT_EQ(r.di, 0x3333);
    EXPECT_EQ(r.bp, 0x4444);
    EXPECT_EQ(r.ds, KernelHarness::data);
    EXPECT_EQ(r.es, 0x5555);
    EXPECT_EQ(r.sp, sp);
}

TEST_F(Critical, TheHandlersAnswer) {
    struct Case {
        uint8_t answer;
        size_t calls;  // int 24h issued before the call fails
    };
    const Case cases[] = {{3, 1}, {0, 1}, {2, 1}, {1, 4}, {9, 1}};
    for (const Case& c : cases) {
        log.entries.clear();
        log.answer = c.answer;
        Reply r = dos.path_call(0x3B, "G:\\");
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 83) << int(c.answer);
        EXPECT_EQ(log.entries.size(), c.calls) << int(c.answer);
    }
}

TEST_F(Critical, RetrySucceedsOnceTheDriveAnswers) {
    faults->fail(Call::stat, c_root, EHOSTDOWN, 2);
    log.answer = 1;
    std::string out;
    Reply r = dos.current_directory(3, out);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(Critical, TheDefaultHandlerFailsWithoutAPrompt) {
    TempTree tree2;
    KernelHarness plain(KernelHarness::options({{'G', tree2.path() + "/gone"}}));
    std::string out;
    Reply r = plain.current_directory(7, out);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 83);
    EXPECT_EQ(plain.h.screen().text(1), std::string(80, ' '));
}

TEST_F(Critical, HostErrorsToCriticalCodes) {
    struct Case {
        const char* name;
        Call call;
        int error;
        uint8_t function;
        std::string path;
        uint8_t code;
        bool write;
    };
    tree.dir("c/SUB");
    const Case cases[] = {
        {"stale", Call::stat, ESTALE, 0x3B, "SUB", 0x0C, false},
        {"io", Call::lstat, EIO, 0x3B, "SUB", 0x0C, false},
        {"host down", Call::stat, EHOSTDOWN, 0x3B, "SUB", 2, false},
        {"not connected", Call::real_path, ENOTCONN, 0x3B, "SUB", 2, false},
        {"read-only mkdir", Call::mkdir, EROFS, 0x39, "NEW", 0, true},
        {"read-only rmdir", Call::rmdir, EROFS, 0x3A, "SUB", 0, true},
        {"io on mkdir", Call::mkdir, EIO, 0x39, "NEW", 0x0C, true},
        {"open io", Call::open, EIO, 0x3D, "F.TXT", 0x0C, false},
        {"listing", Call::list, EIO, 0x3B, "sub", 0x0C, false},
        // A client that cannot list (davfs2): a broken drive, not a path that is not there.
        {"listing refused as invalid", Call::list, EINVAL, 0x3B, "sub", 0x0C, false},
        {"file lookup refused as invalid", Call::list, EINVAL, 0x3D, "f.txt", 0x0C, false},
    };
    tree.file("c/F.TXT", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        faults->fail(c.call, c_root, c.error);
        Reply r = dos.path_call(c.function, c.path);
        faults->fail(c.call, c_root, 0, 0);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 83);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].di, c.code);
        EXPECT_EQ(log.entries[0].al, 2);
        EXPECT_EQ((log.entries[0].ah & 0x01) != 0, c.write);
    }
    // A plain refusal is a DOS error, no critical error.
    log.entries.clear();
    faults->fail(Call::mkdir, c_root, EACCES);
    EXPECT_EQ(dos.path_call(0x39, "NEW").ax, 5);
    EXPECT_TRUE(log.entries.empty());
    // So is a directory that may not be listed: the name is not there as far as DOS can see.
    faults->fail(Call::list, c_root, EACCES);
    EXPECT_EQ(dos.path_call(0x3B, "sub").ax, 3);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Critical, AReadFaultFailsTheRead) {
    tree.file("c/F.TXT", "data");
    Reply open = dos.path_call(0x3D, "F.TXT");
    ASSERT_FALSE(open.carry);
    faults->fail(Call::read, "/", EIO);
    Reply r = dos.call(0x3F, 0, open.ax, 16, KernelHarness::io_buffer);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 83);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].di, 0x0C);
    EXPECT_EQ((log.entries[0].ah >> 1) & 3, 3);  // the data area
}

TEST_F(Critical, FreeSpaceOfADriveNotReady) {
    Reply r = dos.call(0x36, 0, 0, 0, 7);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0xFFFF);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].di, 2);
}

TEST_F(Critical, SelectingADriveNotReadyTouchesNothing) {
    dos.call(0x0E, 0, 0, 0, 6);
    EXPECT_EQ(dos.kernel.current_drive(), 6);
    EXPECT_TRUE(log.entries.empty());
}

// The deadline: a call that blocks on the host is abandoned, and the drive answers "not
// ready" at once until the call comes back.
TEST_F(Critical, AHungCallMeetsItsDeadline) {
    faults->block(Call::stat, c_root);
    std::string out;
    auto start = std::chrono::steady_clock::now();
    Reply first = dos.current_directory(3, out);
    auto first_took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(first.carry);
    EXPECT_EQ(first.ax, 83);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].di, 2);
    EXPECT_LT(first_took, 5s);

    start = std::chrono::steady_clock::now();
    Reply again = dos.path_call(0x3B, "C:\\");
    EXPECT_LT(std::chrono::steady_clock::now() - start, deadline / 2);  // at once, no new wait
    EXPECT_EQ(again.ax, 83);
    EXPECT_EQ(faults->calls_blocked(), 1);  // one stuck thread, no second

    // Other drives go on.
    EXPECT_FALSE(dos.current_directory(6, out).carry);

    faults->release();
    Reply back{true};
    for (int i = 0; i < 500 && back.carry; ++i) {
        back = dos.current_directory(3, out);
        if (back.carry) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_FALSE(back.carry);
}

// While the program waits for a slow drive, what it drew is on the screen. A screen that
// fails there (the terminal is ending) fails the call at once, the host call still out: a
// later call on that drive waits for it no longer than its deadline, and once the drive is
// stuck it is not ready at once.
TEST_F(Critical, ASlowCallShowsTheScreenWhileItWaits) {
    voltab::test::RecordingDisplay display(dos.h.pc);
    display.during = [&] { return faults->calls_blocked(); };
    dos.h.pc.set_display(&display);
    dos.h.pc.memory.write8(pc::seg::color_video, 0, 'L');
    faults->block(Call::stat, c_root);
    std::string out;
    EXPECT_TRUE(dos.current_directory(3, out).carry);
    EXPECT_EQ(display.shown, (std::vector<uint8_t>{'L'}));
    EXPECT_EQ(display.noted, (std::vector<int>{1}));  // while the call hung

    display.fail = true;
    faults->block(Call::stat, tree.path() + "/f");
    // A key read: the next call is a pass of its own, which asks the drives anew (within one
    // pass an answer that came serves its use, however long the pass waited on another drive).
    dos.h.pc.keyboard().push(pc::Keystroke{});
    dos.h.pc.keyboard().read();
    EXPECT_THROW(dos.current_directory(6, out), std::runtime_error);
    EXPECT_EQ(display.shown.size(), 2u);
    display.fail = false;
    EXPECT_EQ(dos.current_directory(6, out).ax, 83);  // the first call's deadline
    EXPECT_EQ(display.shown.size(), 3u);
    EXPECT_EQ(dos.current_directory(6, out).ax, 83);  // stuck: not ready at once
    EXPECT_EQ(display.shown.size(), 3u);              // and not slow
    faults->release();
    dos.h.pc.set_display(nullptr);
}

TEST(CriticalLifetime, TheKernelDoesNotWaitForAStuckCallWhenItGoes) {
    TempTree tree;
    auto faults = std::make_shared<FaultFs>();
    faults->block(Call::statvfs, "/");
    auto start = std::chrono::steady_clock::now();
    {
        KernelOptions o = KernelHarness::options({{'C', tree.path()}}, "/", deadline);
        o.helpers = voltab::test::thread_helpers(faults);
        KernelHarness dos(std::move(o));
        Reply r = dos.call(0x36, 0, 0, 0, 3);
        EXPECT_TRUE(r.carry);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    faults->release();  // the abandoned call comes back to a kernel that is gone
}

}  // namespace
}  // namespace voltab::doskernel::test
