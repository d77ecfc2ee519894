#include "platform/doskernel/free_space.h"

#include <gtest/gtest.h>

namespace voltab::doskernel {
namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * KiB;
constexpr uint64_t GiB = MiB * KiB;
constexpr uint64_t TiB = GiB * KiB;

uint64_t bytes(const FreeSpace& s, uint16_t clusters) {
    return uint64_t(clusters) * s.sectors_per_cluster * s.bytes_per_sector;
}

// Whether a cluster of this size has sectors per cluster and bytes per sector within 16 bits.
bool expressible(uint64_t cluster) {
    for (uint64_t sectors = 1; sectors <= 0xFFFF && sectors * sectors <= cluster; ++sectors) {
        if (cluster % sectors == 0 && cluster / sectors <= 0xFFFF) {
            return true;
        }
    }
    return cluster <= 0xFFFF;
}

TEST(FreeSpace, ProductsComeWithinOneClusterOfTheTruth) {
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0},
        {512, 0},
        {20480000, 20480000},
        {32 * MiB, 10 * MiB + 123},
        {33554431, 1},
        {500 * GiB, 123456789012},
        {2 * TiB - 1, TiB},
        {64 * TiB, 3 * TiB + 7},
        {200 * TiB, 200 * TiB},
    };
    for (auto [total, free] : cases) {
        SCOPED_TRACE(total);
        FreeSpace s = free_space_of(total, free);
        uint64_t cluster = uint64_t(s.sectors_per_cluster) * s.bytes_per_sector;
        ASSERT_GT(cluster, 0u);
        EXPECT_LE(bytes(s, s.total_clusters), total);
        EXPECT_LT(total - bytes(s, s.total_clusters), cluster);
        EXPECT_LE(bytes(s, s.free_clusters), free);
        EXPECT_LT(free - bytes(s, s.free_clusters), cluster);
    }
}

TEST(FreeSpace, SmallDrivesKeepTheirSectorsOf512) {
    EXPECT_EQ(free_space_of(20480000, 20480000), (FreeSpace{1, 40000, 512, 40000}));
    // Exact in clusters of 2048 bytes, where the least cluster of whole sectors, 1536 bytes,
    // would lose 1024.
    EXPECT_EQ(free_space_of(64 * MiB, 0), (FreeSpace{4, 0, 512, 32768}));
}

// Large filesystems: the total as DOS gives it loses no more than any other expressible
// cluster from the least one up to a 256th above it would, and far less than a cluster; the
// free space is counted in clusters of that size. (The cluster once weighed what the free
// space lost too, so the total of a disk moved with what was free on it.) The 270 GB drive
// lost 3,264,512 bytes of its total in clusters of 4,128,768 bytes.
TEST(FreeSpace, LargeFilesystemsLoseTheFewestBytesOfTheirTotalOfTheClustersNearTheLeast) {
    struct Case {
        uint64_t total, free;
        uint64_t most_lost;  // of the total
    };
    const Case cases[] = {
        {270'553'174'016, 82'550'587'392, 1 * KiB},
        {270'553'174'016, 83'835'977'728, 1 * KiB},
        {100'000'000'000, 99'999'999'999, 1 * KiB},
        {1'000'000'000'000, 123'456'789'012, 1 * KiB},
        {4 * TiB - 4096, TiB + 8192, 1 * KiB},
        {16 * TiB, 3'000'000'000'000, 0},
        {3 * TiB + 12345, 0, 1 * KiB},
        {1'999'999'999'999, 1'999'999'999'999, 1 * KiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        FreeSpace s = free_space_of(c.total, c.free);
        uint64_t cluster = uint64_t(s.sectors_per_cluster) * s.bytes_per_sector;
        ASSERT_LE(bytes(s, s.total_clusters), c.total);
        ASSERT_LE(bytes(s, s.free_clusters), c.free);
        uint64_t lost = c.total - bytes(s, s.total_clusters);
        EXPECT_LE(lost, c.most_lost);
        EXPECT_LT(c.free - bytes(s, s.free_clusters), cluster);
        EXPECT_EQ(s.total_clusters, c.total / cluster);
        EXPECT_EQ(s.free_clusters, c.free / cluster);
        uint64_t least = c.total / 0x10000 + 1;
        for (uint64_t other = least; other <= least + least / 256; ++other) {
            uint64_t other_lost = c.total % other;
            if (other_lost < lost && expressible(other)) {
                ADD_FAILURE() << "clusters of " << other << " lose " << other_lost << ", not "
                              << lost;
                break;
            }
        }
    }
}

// The figures of the 270 GB drive: 702 bytes short of its total (the cluster that weighed the
// free space too came 28,181 bytes short, and another at each change of the free space).
TEST(FreeSpace, The270GBDriveComesWithin1KBOfItsTotal) {
    FreeSpace s = free_space_of(270'553'174'016, 82'550'587'392);
    EXPECT_EQ(s, (FreeSpace{197, 19924, 21031, 65302}));
    EXPECT_EQ(bytes(s, s.total_clusters), 270'553'173'314u);
    EXPECT_EQ(bytes(s, s.free_clusters), 82'547'263'868u);
}

// A disk's size does not change while its files do: the same cluster and total clusters
// whatever is free, from nothing to all of it.
TEST(FreeSpace, TheTotalIsTheSameWhateverIsFree) {
    const uint64_t totals[] = {20'480'000, 64 * MiB, 270'553'174'016, 4 * TiB - 4096};
    for (uint64_t total : totals) {
        SCOPED_TRACE(total);
        const FreeSpace first = free_space_of(total, 0);
        for (uint64_t free : {uint64_t(1), total / 3, total / 3 + 4095, total - 1, total}) {
            SCOPED_TRACE(free);
            FreeSpace s = free_space_of(total, free);
            EXPECT_EQ(s.sectors_per_cluster, first.sectors_per_cluster);
            EXPECT_EQ(s.bytes_per_sector, first.bytes_per_sector);
            EXPECT_EQ(s.total_clusters, first.total_clusters);
            EXPECT_EQ(s.free_clusters,
                      free / (uint64_t(s.sectors_per_cluster) * s.bytes_per_sector));
        }
    }
}

TEST(FreeSpace, ClampsAboveTheLargestExpressibleSize) {
    FreeSpace s = free_space_of(UINT64_MAX, UINT64_MAX / 2);
    EXPECT_EQ(s, (FreeSpace{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    FreeSpace free_more_than_total = free_space_of(10 * MiB, 20 * MiB);
    EXPECT_EQ(free_more_than_total.free_clusters, free_more_than_total.total_clusters);
}

}  // namespace
}  // namespace voltab::doskernel
