#include "platform/doskernel/free_space.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace voltab::doskernel {

namespace {

constexpr uint64_t field_max = 0xFFFF;
constexpr uint64_t sector_bytes = 512;
// How far above the least cluster the search looks: a 256th of it.
constexpr uint64_t search_span_shift = 8;
// The two fixed candidates and at most 257 counts of clusters.
constexpr size_t max_candidates = 2 + (1 << search_span_shift) + 1;

uint64_t ceil_div(uint64_t a, uint64_t b) {
    return a / b + (a % b != 0);
}

struct Geometry {
    uint64_t sectors;
    uint64_t sector;
};

// Sectors per cluster and bytes per sector whose product is `cluster`, both within 16 bits:
// 512-byte sectors where they fit, else the fewest sectors; none when no such pair exists.
std::optional<Geometry> geometry_of(uint64_t cluster) {
    if (cluster % sector_bytes == 0 && cluster / sector_bytes <= field_max) {
        return Geometry{cluster / sector_bytes, sector_bytes};
    }
    if (cluster <= field_max) {
        return Geometry{1, cluster};
    }
    if (cluster > field_max * field_max) {
        return std::nullopt;
    }
    // A pair within 16 bits has its smaller factor at most the square root.
    // It is below 2^32 here, so 32-bit division serves.
    auto c = uint32_t(cluster);
    for (uint32_t sectors = uint32_t(ceil_div(cluster, field_max));
         sectors <= field_max && uint64_t(sectors) * sectors <= c; ++sectors) {
        if (c % sectors == 0) {
            return Geometry{sectors, c / sectors};
        }
    }
    return std::nullopt;
}

// A cluster the search weighs: the bytes of the total it loses.
struct Candidate {
    uint64_t lost;
    uint64_t cluster;
};

// Of the candidates, the one that loses least and is expressible; among equals 512-byte
// sectors first, then the smaller cluster.
FreeSpace best_of(std::vector<Candidate>& candidates, uint64_t least_cluster, uint64_t total,
                  uint64_t free) {
    auto less = [](const Candidate& a, const Candidate& b) {
        return a.lost != b.lost ? a.lost < b.lost : a.cluster < b.cluster;
    };
    // Most clusters are expressible, so the least one seldom needs to be passed over. One
    // that is not gives way to the next smaller cluster, which loses more for the same counts
    // but may still lose less than the other candidates.
    Candidate best{0, 0};
    Geometry geometry{0, 0};
    while (!candidates.empty()) {
        auto least = std::min_element(candidates.begin(), candidates.end(), less);
        if (std::optional<Geometry> g = geometry_of(least->cluster)) {
            best = *least;
            geometry = *g;
            break;
        }
        uint64_t smaller = least->cluster - 1;
        if (smaller >= least_cluster) {
            *least = Candidate{total % smaller, smaller};
        } else {
            *least = candidates.back();
            candidates.pop_back();
        }
    }
    if (geometry.sector != sector_bytes) {
        for (const Candidate& c : candidates) {
            bool in_sectors =
                c.cluster % sector_bytes == 0 && c.cluster / sector_bytes <= field_max;
            if (c.lost == best.lost && in_sectors &&
                (geometry.sector != sector_bytes || c.cluster < best.cluster)) {
                best = c;
                geometry = Geometry{c.cluster / sector_bytes, sector_bytes};
            }
        }
    }
    return FreeSpace{uint16_t(geometry.sectors), uint16_t(free / best.cluster),
                     uint16_t(geometry.sector), uint16_t(total / best.cluster)};
}

}  // namespace

FreeSpace free_space_of(uint64_t total_bytes, uint64_t free_bytes) {
    free_bytes = std::min(free_bytes, total_bytes);
    // The least cluster that keeps the total count within 16 bits.
    uint64_t least_cluster = total_bytes / (field_max + 1) + 1;
    if (least_cluster > field_max * field_max) {
        // Past the largest expressible size: the largest cluster, the counts clamped.
        uint64_t largest = field_max * field_max;
        return FreeSpace{uint16_t(field_max), uint16_t(std::min(field_max, free_bytes / largest)),
                         uint16_t(field_max), uint16_t(field_max)};
    }
    std::vector<Candidate> candidates;
    candidates.reserve(max_candidates);
    auto consider = [&](uint64_t cluster) {
        if (total_bytes / cluster <= field_max) {
            candidates.push_back({total_bytes % cluster, cluster});
        }
    };
    // The least cluster of whole 512-byte sectors: always expressible.
    consider(least_cluster <= sector_bytes * field_max
                 ? sector_bytes * ceil_div(least_cluster, sector_bytes)
                 : field_max * ceil_div(least_cluster, field_max));
    // A power of two: exact on filesystems of such sizes.
    uint64_t power = 1;
    while (power < least_cluster) {
        power <<= 1;
    }
    consider(power);
    // For a given count of clusters the largest cluster loses least, so the candidates are
    // the largest cluster for each count of total clusters, up to a little above the least
    // cluster.
    uint64_t top = least_cluster + (least_cluster >> search_span_shift);
    for (uint64_t count = total_bytes / least_cluster; count > 0; --count) {
        uint64_t cluster = total_bytes / count;
        if (cluster > top) {
            break;
        }
        candidates.push_back({total_bytes - count * cluster, cluster});
    }
    return best_of(candidates, least_cluster, total_bytes, free_bytes);
}

}  // namespace voltab::doskernel
