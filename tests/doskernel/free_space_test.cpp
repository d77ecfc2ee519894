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

// Large filesystems: the figures as DOS gives them lose no more than any other expressible
// cluster from the least one up to a 256th above it would, and far less than a cluster. The
// 270 GB drive lost 3,264,512 bytes of its total (4,608,000 with its free) in clusters of
// 4,128,768 bytes.
TEST(FreeSpace, LargeFilesystemsLoseTheFewestBytesOfTheClustersNearTheLeast) {
    struct Case {
        uint64_t total, free;
        uint64_t most_lost;  // of total and free together
    };
    const Case cases[] = {
        {270'553'174'016, 82'550'587'392, 80 * KiB},
        {270'553'174'016, 83'835'977'728, 50 * KiB},
        {100'000'000'000, 99'999'999'999, 1 * KiB},
        {1'000'000'000'000, 123'456'789'012, 16 * KiB},
        {4 * TiB - 4096, TiB + 8192, 16 * KiB},
        {16 * TiB, 3'000'000'000'000, 2 * MiB},
        {3 * TiB + 12345, 0, 16 * KiB},
        {1'999'999'999'999, 1'999'999'999'999, 16 * KiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        FreeSpace s = free_space_of(c.total, c.free);
        uint64_t cluster = uint64_t(s.sectors_per_cluster) * s.bytes_per_sector;
        ASSERT_LE(bytes(s, s.total_clusters), c.total);
        ASSERT_LE(bytes(s, s.free_clusters), c.free);
        uint64_t lost = c.total - bytes(s, s.total_clusters) + c.free - bytes(s, s.free_clusters);
        EXPECT_LE(lost, c.most_lost);
        EXPECT_EQ(s.total_clusters, c.total / cluster);
        EXPECT_EQ(s.free_clusters, c.free / cluster);
        uint64_t least = c.total / 0x10000 + 1;
        for (uint64_t other = least; other <= least + least / 256; ++other) {
            uint64_t other_lost = c.total % other + c.free % other;
            if (other_lost < lost && expressible(other)) {
                ADD_FAILURE() << "clusters of " << other << " lose " << other_lost << ", not "
                              << lost;
                break;
            }
        }
    }
}

TEST(FreeSpace, The270GBDriveComesWithin30KBOfItsTotal) {
    FreeSpace s = free_space_of(270'553'174'016, 82'550'587'392);
    EXPECT_EQ(s, (FreeSpace{79, 19955, 52365, 65401}));
    EXPECT_EQ(bytes(s, s.total_clusters), 270'553'145'835u);
    EXPECT_EQ(bytes(s, s.free_clusters), 82'550'542'425u);
}

TEST(FreeSpace, ClampsAboveTheLargestExpressibleSize) {
    FreeSpace s = free_space_of(UINT64_MAX, UINT64_MAX / 2);
    EXPECT_EQ(s, (FreeSpace{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    FreeSpace free_more_than_total = free_space_of(10 * MiB, 20 * MiB);
    EXPECT_EQ(free_more_than_total.free_clusters, free_more_than_total.total_clusters);
}

}  // namespace
}  // namespace voltab::doskernel
