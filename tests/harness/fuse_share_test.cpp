// The harness's FUSE shares and its reading of the mount table: a share taken down while a
// call is stuck on it leaves neither mount nor process, a server that cannot mount says why,
// and the shares of a mount table are the program's.
#include "tests/harness/fuse_share.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/mounts.h"
#include "tests/harness/proc_state.h"
#include "tests/support/temp_dir.h"

namespace voltab::harness {
namespace {

using namespace std::chrono_literals;

class FuseShareTest : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string why = FuseShare::unavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    test::TempDir dir;
};

// A blank in the mount point: the mount table writes it as "\040".
TEST_F(FuseShareTest, TakenDownWithACallStuckOnItLeavesNoMountAndNoProcess) {
    const std::filesystem::path point = dir.path() / "hung share";
    FuseShare share(point, "hang", dir.path() / "fault", dir.path() / "log");
    ASSERT_EQ(share.wait_mounted(mount_wait), "");
    EXPECT_TRUE(mounted(point));
    const pid_t server = share.server_pid();
    Process stuck(Spawn{.argv = {"/usr/bin/stat", point.string()}, .grace = 0ms});
    ASSERT_TRUE(stuck.started()) << stuck.error();
    ASSERT_TRUE(share.wait_held(0)) << "the call did not reach the server";
    EXPECT_FALSE(stuck.wait(300ms)) << "the call on the hung share came back";

    const auto start = Clock::now();
    EXPECT_EQ(share.take_down(), "");
    EXPECT_LT(Clock::now() - start, unmount_wait);
    EXPECT_FALSE(mounted(point));
    EXPECT_FALSE(process_alive(server));
    EXPECT_TRUE(stuck.wait(5000ms)) << "the stuck call did not come back";
    EXPECT_EQ(share.take_down(), "") << "a second take-down has nothing to do";
}

TEST_F(FuseShareTest, AServerThatCannotMountSaysWhy) {
    FuseShare share(dir.path() / "mnt", "no-such-mode", dir.path() / "fault", dir.path() / "log");
    const std::string error = share.wait_mounted(mount_wait);
    EXPECT_NE(error.find("its FUSE server ended before it mounted"), std::string::npos) << error;
    EXPECT_NE(error.find("faulty_fs.py MODE MOUNTPOINT"), std::string::npos) << error;
    EXPECT_FALSE(share.server_running());
    EXPECT_EQ(share.take_down(), "");
}

TEST(MountTableReading, TheSharesAreThoseTheProgramTakesForShares) {
    const std::string table =
        "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "22 21 0:20 / /proc rw - proc proc rw\n"
        "23 21 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "24 21 0:40 / /tmp/my\\040share rw - fuse.sshfs u@h:/ rw\n"
        "25 21 0:41 / /mnt/nas rw - nfs4 nas:/export rw\n"
        "26 21 0:42 / /mnt/old rw - fuse voltab-hang rw\n"
        "27 21 0:43 / /mnt/old rw - cifs //h/s rw\n";
    EXPECT_EQ(share_mount_points(table),
              (std::vector<std::string>{"/tmp/my share", "/mnt/nas", "/mnt/old"}));
    test::TempDir plain;
    EXPECT_FALSE(mounted(plain.path()));
}

}  // namespace
}  // namespace voltab::harness
