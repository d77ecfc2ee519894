#include "platform/host/mount_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/host/drive_table.h"
#include "tests/support/fuse_fixture.h"
#include "tests/support/spawner.h"

namespace voltab::host {
namespace {

using namespace ::voltab::test;

using doskernel::DriveMapping;
using hostlink::HelperProcess;
using namespace std::chrono_literals;

// A desktop with a NAS over NFS, a Samba share, sshfs, an autofs trigger, a USB stick, a bind
// mount, a shadowed mount and the usual pseudo filesystems.
constexpr std::string_view desktop = R"(22 28 0:21 / /proc rw,relatime shared:5 - proc proc rw
23 28 0:22 / /sys rw,relatime shared:6 - sysfs sysfs rw
24 28 0:6 / /dev rw,relatime shared:2 - devtmpfs udev rw,size=8k
25 24 0:23 / /dev/pts rw - devpts devpts rw,mode=600
26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw
28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw
29 28 0:25 / /run rw - tmpfs tmpfs rw,mode=755
30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw
31 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw
32 28 0:27 / /tmp rw - tmpfs tmpfs rw
33 28 8:3 / /home rw - ext4 /dev/sda3 rw
34 28 0:28 / /mnt/nas rw - nfs4 nas:/export rw
35 28 0:29 / /mnt/share rw - cifs //srv/share rw
36 28 0:30 / /net rw - autofs systemd-1 rw
37 33 0:31 / /home/u/remote rw - fuse.sshfs u@host:/ rw
38 28 8:3 /u/projects /srv/projects rw - ext4 /dev/sda3 rw
39 28 8:17 / /media/u/USB\040STICK rw - vfat /dev/sdb1 rw
40 29 0:32 / /run/user/1000 rw - tmpfs tmpfs rw
41 28 0:33 / /snap/core/1 ro - squashfs /dev/loop0 ro
42 28 0:34 / /mnt/empty rw - ext4 /dev/sdc1 rw
43 28 8:33 / /mnt/old rw - ext4 /dev/sdd1 rw
44 28 8:49 / /mnt/old rw - xfs /dev/sde1 rw
45 22 0:35 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw
46 23 0:36 / /sys/kernel/debug rw - debugfs debugfs rw
)";

TEST(MountTable, RootIsCThenRealFilesystemsInMountOrder) {
    std::vector<std::string> asked;
    auto drives = drives_of_mount_table(desktop, [&](const std::string& mount_point) {
                      asked.push_back(mount_point);
                      return mount_point == "/mnt/empty" ? std::optional<uint64_t>(0)
                                                         : std::optional<uint64_t>(1 << 20);
                  }).drives;
    const std::vector<DriveMapping> expected{
        {'C', "/"},
        {'D', "/boot/efi"},
        {'E', "/tmp"},
        {'F', "/home"},
        {'G', "/mnt/nas"},
        {'H', "/mnt/share"},
        {'I', "/home/u/remote"},
        {'J', "/media/u/USB STICK"},
        {'K', "/mnt/old"},
    };
    EXPECT_EQ(drives, expected);
    // Pseudo filesystems and the autofs trigger are never asked for their size.
    for (const std::string& m : asked) {
        EXPECT_NE(m, "/net");
        EXPECT_NE(m, "/proc");
        EXPECT_NE(m, "/dev/shm");
    }
}

// What each mount is, for a note: its type and where it comes from ("\040" and the like as
// their bytes); the one that holds a path is the deepest.
TEST(MountTable, EachMountWithItsTypeAndSource) {
    const std::vector<Mount> mounts = visible_mounts(desktop);
    struct Case {
        std::string path;
        std::string mount_point, type, source;
    };
    const Case cases[] = {
        {"/", "/", "ext4", "/dev/sda2"},
        {"/mnt/nas", "/mnt/nas", "nfs4", "nas:/export"},
        {"/mnt/share/projects", "/mnt/share", "cifs", "//srv/share"},
        {"/home/u/remote/x", "/home/u/remote", "fuse.sshfs", "u@host:/"},
        {"/home/u/remotely", "/home", "ext4", "/dev/sda3"},
        {"/media/u/USB STICK", "/media/u/USB STICK", "vfat", "/dev/sdb1"},
        {"/mnt/old", "/mnt/old", "xfs", "/dev/sde1"},  // the one that hides the other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Mount* m = mount_holding(mounts, c.path);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->mount_point, c.mount_point);
        EXPECT_EQ(m->type, c.type);
        EXPECT_EQ(m->source, c.source);
    }
    EXPECT_EQ(mount_holding({}, "/"), nullptr);
}

TEST(MountTable, AMountThatCannotTellItsSizeIsKept) {
    auto drives = drives_of_mount_table(desktop, [](const std::string&) {
                      return std::optional<uint64_t>{};
                  }).drives;
    EXPECT_EQ(drives.size(), 10u);
    EXPECT_EQ(drives[8], (DriveMapping{'K', "/mnt/empty"}));
}

TEST(MountTable, ContainerRootOnOverlay) {
    constexpr std::string_view container =
        "600 500 0:50 / / rw - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
        "601 600 0:51 / /proc rw - proc proc rw\n"
        "602 600 0:52 / /dev rw - tmpfs tmpfs rw\n"
        "603 600 254:1 /docker/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
        "604 600 254:1 /docker/hostname /etc/hostname rw - ext4 /dev/vda1 rw\n"
        "605 600 254:1 /volumes/data /data rw - ext4 /dev/vda1 rw\n"
        "606 600 0:53 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
        "garbage line\n"
        "\n";
    std::map<std::string, uint64_t> sizes{{"/etc/hosts", 0}, {"/etc/hostname", 0}};
    auto drives =
        drives_of_mount_table(container, [&](const std::string& m) {
            auto it = sizes.find(m);
            return it == sizes.end() ? std::optional<uint64_t>(4096) : std::optional(it->second);
        }).drives;
    // The files bound in are of size 0 (not directories); the first directory from the disk
    // is the drive.
    EXPECT_EQ(drives, (std::vector<DriveMapping>{{'C', "/"}, {'D', "/data"}}));
}

// U: is the user's own VOLTAB directory: the mounts go on at V:.
TEST(MountTable, StopsAtZPassingOverU) {
    std::string text = "1 0 8:0 / / rw - ext4 /dev/sda rw\n";
    for (int i = 0; i < 30; ++i) {
        text += std::to_string(10 + i) + " 1 9:" + std::to_string(i) + " / /m" + std::to_string(i) +
                " rw - ext4 /dev/x rw\n";
    }
    auto drives = drives_of_mount_table(text, [](const std::string&) {
                      return std::optional<uint64_t>(1);
                  }).drives;
    ASSERT_EQ(drives.size(), 23u);
    EXPECT_EQ(drives[17], (DriveMapping{'T', "/m16"}));
    EXPECT_EQ(drives[18], (DriveMapping{'V', "/m17"}));
    EXPECT_EQ(drives.back(), (DriveMapping{'Z', "/m21"}));

    // The rest are named, not dropped without a word.
    MountDrives all =
        drives_of_mount_table(text, [](const std::string&) { return std::optional<uint64_t>(1); });
    EXPECT_EQ(all.drives, drives);
    std::vector<std::string> rest;
    for (int i = 22; i < 30; ++i) {
        rest.push_back("/m" + std::to_string(i));
    }
    EXPECT_EQ(all.unlettered, rest);
    EXPECT_EQ(unlettered_line({"/m22", "/m23"}),
              "no drive letter is left for these mounts (past Z:): /m22 /m23");
    EXPECT_EQ(unlettered_line({}), "");
}

// Which drives' calls cost nothing: those on a local filesystem, by the mount that holds them.
TEST(MountTable, DrivesOnLocalFilesystemsAreMarked) {
    const std::string text =
        "1 0 8:0 / / rw - ext4 /dev/sda rw\n"
        "2 1 0:40 / /mnt/nas rw - cifs //fs/share rw\n"
        "3 1 0:41 / /mnt/nas/deep rw - ext4 /dev/sdb rw\n"
        "4 1 0:42 / /home/u/remote rw - fuse.sshfs alice@nas:/srv rw\n";
    std::vector<DriveMapping> drives{{'C', "/srv/c"},
                                     {'N', "/mnt/nas/projects"},
                                     {'D', "/mnt/nas/deep/x"},
                                     {'R', "/home/u/remote"},
                                     {'S', "/mnt/nasty"}};
    mark_local_drives(drives, visible_mounts(text));
    const bool local[] = {true, false, true, false, true};
    // The listing is left out of the state only on sshfs, which asks its server for the space.
    const bool listing[] = {true, true, true, false, true};
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].local, local[i]) << drives[i].letter;
        EXPECT_EQ(drives[i].listing, listing[i]) << drives[i].letter;
    }
    auto table = drives_of_mount_table(text, [](const std::string&) { return 1; }).drives;
    ASSERT_EQ(table.size(), 4u);
    EXPECT_TRUE(table[0].local);
    EXPECT_FALSE(table[1].local);
    EXPECT_TRUE(table[2].local);
    EXPECT_FALSE(table[3].local);
    EXPECT_TRUE(table[1].listing);
    EXPECT_FALSE(table[3].listing);
}

TEST(MountTable, TheHostTableHasTheRoot) {
    auto helpers = hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    auto drives = host_drives(*helpers).drives;
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front(), (DriveMapping{'C', "/"}));
}

// Without VOLTAB_DRIVES the mount table's drives and U:, the user's own directory; with it,
// exactly its drives.
TEST(DriveTable, UIsTheUsersOwnDirectoryOnlyWithoutTheSetting) {
    auto helpers = hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    Settings s;
    s.user_directory = "/home/u/.config/voltab";
    auto drives = drive_table(s, *helpers).drives;
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives.front(), (DriveMapping{'C', "/"}));
    EXPECT_EQ(std::count_if(drives.begin(), drives.end(),
                            [](const DriveMapping& d) { return d.letter == 'U'; }),
              1);
    EXPECT_EQ(drives.back(), (DriveMapping{'U', "/home/u/.config/voltab"}));

    s.user_directory.reset();  // neither HOME nor XDG_CONFIG_HOME
    drives = drive_table(s, *helpers).drives;
    EXPECT_TRUE(std::none_of(drives.begin(), drives.end(),
                             [](const DriveMapping& d) { return d.letter == 'U'; }));

    s.user_directory = "/home/u/.config/voltab";
    s.drives = std::vector<DriveMapping>{{'C', "/srv/c"}, {'N', "/mnt/nas"}};
    EXPECT_EQ(drive_table(s, *helpers).drives, *s.drives);
}

// A FUSE share in the host's mount table.
class MountTableWithFuse : public test::FuseDrive {};

// `mount_point` has a letter, or is named among the mounts past Z: (other tests' shares may
// take the letters while they run beside this one).
bool in_table(const MountDrives& table, const std::string& mount_point) {
    return std::any_of(table.drives.begin(), table.drives.end(),
                       [&](const DriveMapping& d) { return d.root.path() == mount_point; }) ||
           std::find(table.unlettered.begin(), table.unlettered.end(), mount_point) !=
               table.unlettered.end();
}

TEST_F(MountTableWithFuse, TheMountTableListsTheShare) {
    mount("ok");
    if (IsSkipped()) {
        return;
    }
    auto helpers = hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    EXPECT_TRUE(in_table(host_drives(*helpers), mount_point));
}

TEST_F(MountTableWithFuse, TheMountTableDoesNotWaitForAHungShare) {
    mount("hang");
    if (IsSkipped()) {
        return;
    }
    auto helpers = hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    auto begin = std::chrono::steady_clock::now();
    MountDrives table = host_drives(*helpers);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_TRUE(in_table(table, mount_point));  // a hung share is still a share: not ready
}

}  // namespace
}  // namespace voltab::host
