#pragma once

#include <cstdint>
#include <functional>

namespace voltab::pc {

// A real-mode address: segment and offset, linear = segment * 16 + offset.
struct FarPtr {
    uint16_t segment = 0;
    uint16_t offset = 0;

    constexpr uint32_t linear() const { return (uint32_t{segment} << 4) + offset; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

struct FarPtrHash {
    size_t operator()(FarPtr p) const {
        return std::hash<uint32_t>{}((uint32_t{p.segment} << 16) | p.offset);
    }
};

}  // namespace voltab::pc
