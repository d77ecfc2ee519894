#include "platform/doskernel/free_space.h"

#include <algorithm>

namespace voltab::doskernel {

namespace {
constexpr uint64_t field_max = 0xFFFF;
constexpr uint64_t sector_bytes = 512;

uint64_t ceil_div(uint64_t a, uint64_t b) {
    return a / b + (a % b != 0);
}
}  // namespace

FreeSpace free_space_of(uint64_t total_bytes, uint64_t free_bytes) {
    uint64_t least_cluster = std::max<uint64_t>(1, ceil_div(total_bytes, field_max));
    uint64_t sectors = 0;
    uint64_t sector = sector_bytes;
    if (least_cluster <= sector_bytes * field_max) {
        sectors = ceil_div(least_cluster, sector_bytes);
    } else {
        sectors = field_max;
        sector = std::min(field_max, ceil_div(least_cluster, field_max));
    }
    uint64_t cluster = sectors * sector;
    free_bytes = std::min(free_bytes, total_bytes);
    FreeSpace out;
    out.sectors_per_cluster = uint16_t(sectors);
    out.bytes_per_sector = uint16_t(sector);
    out.total_clusters = uint16_t(std::min(field_max, total_bytes / cluster));
    out.free_clusters = uint16_t(std::min(field_max, free_bytes / cluster));
    return out;
}

}  // namespace voltab::doskernel
