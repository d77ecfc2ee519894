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
    EXPECT_EQ(free_space_of(64 * MiB, 0), (FreeSpace{3, 0, 512, 43690}));
}

TEST(FreeSpace, ClampsAboveTheLargestExpressibleSize) {
    FreeSpace s = free_space_of(UINT64_MAX, UINT64_MAX / 2);
    EXPECT_EQ(s, (FreeSpace{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    FreeSpace free_more_than_total = free_space_of(10 * MiB, 20 * MiB);
    EXPECT_EQ(free_more_than_total.free_clusters, free_more_than_total.total_clusters);
}

}  // namespace
}  // namespace voltab::doskernel
