#pragma once

#include <cstdint>

namespace voltab::doskernel {

// The four words of DOS function 36h.
struct FreeSpace {
    uint16_t sectors_per_cluster = 0;
    uint16_t free_clusters = 0;
    uint16_t bytes_per_sector = 0;
    uint16_t total_clusters = 0;
    friend bool operator==(const FreeSpace&, const FreeSpace&) = default;
};

// A filesystem's size in the 16-bit fields. The cluster (sectors per cluster times bytes per
// sector, both within 16 bits) comes from the total alone, so that a disk's size is the same
// whatever is free on it: the one that loses the fewest bytes of the total of those from the
// least that keeps the total within 65535 clusters up to a 256th above it, the least of whole
// 512-byte sectors and the least power of two. Ties go to 512-byte sectors, then to the
// smaller cluster. The free space is counted in whole clusters of that size. The products
// never exceed the true byte counts and come within one cluster below them. Past 65535^3
// bytes (about 256 TiB) the cluster is the largest expressible one and the cluster counts
// clamp at 65535.
FreeSpace free_space_of(uint64_t total_bytes, uint64_t free_bytes);

}  // namespace voltab::doskernel
