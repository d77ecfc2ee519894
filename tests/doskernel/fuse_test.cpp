// Unreachable drives for real: a FUSE filesystem that hangs, fails with EIO, or loses its
// server.
#include <gtest/gtest.h>

#include "tests/support/fuse_fixture.h"

namespace voltab::doskernel::test {
namespace {

using namespace ::voltab::test;

using namespace std::chrono_literals;

constexpr pc::FarPtr recorder{0x5000, 0x0000};

class FuseKernel : public FuseDrive {
  protected:
    // A kernel with C: on a local directory and N: on the FUSE mount; int 24h records codes
    // and fails the call.
    void start(const std::string& mode, std::chrono::milliseconds timeout = 2000ms) {
        mount(mode);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        dos = std::make_unique<KernelHarness>(
            KernelHarness::options({{'C', tree.dir("c")}, {'N', mount_point}}, "/", timeout));
        dos->h.pc.install_handler(recorder, [this](pc::Pc& p) {
            codes.push_back(uint8_t(p.regs.di));
            p.regs.ax.set_l(3);
            return pc::HandlerExit::iret;
        });
        dos->h.pc.set_vector(0x24, recorder);
    }

    void TearDown() override {
        FuseDrive::TearDown();
        dos.reset();
    }

    std::unique_ptr<KernelHarness> dos;
    std::vector<uint8_t> codes;
};

constexpr uint8_t drive_n = 14;  // 47h and 36h count from 1 = A:

TEST_F(FuseKernel, ALostServerMakesTheDriveNotReady) {
    start("ok");
    if (IsSkipped()) {
        return;
    }
    std::string out;
    ASSERT_FALSE(dos->current_directory(drive_n, out).carry);
    ASSERT_FALSE(dos->path_call(0x3B, "N:\\sub").carry);
    Reply open = dos->path_call(0x3D, "N:\\notes.txt");
    ASSERT_FALSE(open.carry);
    Reply read = dos->call(0x3F, 0, open.ax, 64, KernelHarness::io_buffer);
    ASSERT_FALSE(read.carry);
    EXPECT_EQ(dos->h.pc.memory.read_bytes(KernelHarness::data, KernelHarness::io_buffer, read.ax),
              "a note\r\n");
    Reply space = dos->call(0x36, 0, 0, 0, drive_n);
    EXPECT_EQ(uint64_t(space.ax) * space.cx * space.dx, 4096u * 1000);
    EXPECT_EQ(uint64_t(space.ax) * space.cx * space.bx, 4096u * 400);
    EXPECT_TRUE(codes.empty());

    kill_server();
    Reply r = dos->current_directory(drive_n, out);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 83);
    space = dos->call(0x36, 0, 0, 0, drive_n);
    EXPECT_TRUE(space.carry);
    EXPECT_EQ(codes, (std::vector<uint8_t>{2, 2}));
    // The local drive is untouched.
    EXPECT_FALSE(dos->current_directory(3, out).carry);
}

TEST_F(FuseKernel, AnIoErrorIsAGeneralFailure) {
    start("eio");
    if (IsSkipped()) {
        return;
    }
    std::string out;
    Reply r = dos->current_directory(drive_n, out);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 83);
    Reply cd = dos->path_call(0x3B, "N:\\SUB");
    EXPECT_EQ(cd.ax, 83);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x0C, 0x0C}));
}

TEST_F(FuseKernel, AHungShareMeetsTheDeadline) {
    start("hang", 1000ms);
    if (IsSkipped()) {
        return;
    }
    std::string out;
    auto begin = std::chrono::steady_clock::now();
    Reply first = dos->current_directory(drive_n, out);
    auto first_took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(first.carry);
    EXPECT_EQ(first.ax, 83);
    EXPECT_LT(first_took, 5s);

    begin = std::chrono::steady_clock::now();
    Reply second = dos->call(0x36, 0, 0, 0, drive_n);
    auto second_took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(second.carry);
    EXPECT_LT(second_took, 2s);
    EXPECT_EQ(codes, (std::vector<uint8_t>{2, 2}));
    // Other drives answer meanwhile.
    EXPECT_FALSE(dos->current_directory(3, out).carry);
}

}  // namespace
}  // namespace voltab::doskernel::test
