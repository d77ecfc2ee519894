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

// A filesystem's size in the 16-bit fields: the smallest cluster (512-byte sectors while the
// sector count fits) that keeps the total within 65535 clusters, so both products come within
// one cluster below the true byte counts. Past 65535^3 bytes (about 256 TiB) the cluster is
// the largest expressible one and the cluster counts clamp at 65535.
FreeSpace free_space_of(uint64_t total_bytes, uint64_t free_bytes);

}  // namespace voltab::doskernel
