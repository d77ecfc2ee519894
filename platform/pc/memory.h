#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "platform/pc/far_ptr.h"

namespace voltab::pc {

// Well-known segments and BIOS data area offsets.
namespace seg {
inline constexpr uint16_t ivt = 0x0000;
inline constexpr uint16_t bios_data = 0x0040;
inline constexpr uint16_t mono_video = 0xB000;
inline constexpr uint16_t color_video = 0xB800;
inline constexpr uint16_t bios_rom = 0xF000;
}  // namespace seg

namespace bda {
inline constexpr uint16_t equipment_word = 0x0010;
inline constexpr uint16_t video_mode = 0x0049;
inline constexpr uint16_t video_columns = 0x004A;
inline constexpr uint16_t cursor_page0 = 0x0050;  // column low, row high, both from 0
inline constexpr uint16_t crt_port = 0x0063;
}  // namespace bda

// One flat megabyte addressed by segment:offset. Addresses past 1 MiB wrap, as on an 8088.
// It comes zeroed from calloc, so the host maps only the pages the program touches.
class Memory {
  public:
    static constexpr size_t size = 1u << 20;

    Memory() : bytes_(static_cast<uint8_t*>(std::calloc(size, 1))) {
        if (!bytes_) {
            throw std::bad_alloc();
        }
    }

    static constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
        return ((uint32_t{segment} << 4) + offset) & (size - 1);
    }

    uint8_t read8(uint16_t segment, uint16_t offset) const {
        return bytes_[linear(segment, offset)];
    }
    void write8(uint16_t segment, uint16_t offset, uint8_t value) {
        bytes_[linear(segment, offset)] = value;
    }
    uint16_t read16(uint16_t segment, uint16_t offset) const {
        return uint16_t(read8(segment, offset) | (read8(segment, uint16_t(offset + 1)) << 8));
    }
    void write16(uint16_t segment, uint16_t offset, uint16_t value) {
        write8(segment, offset, uint8_t(value));
        write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
    }
    FarPtr read_far(uint16_t segment, uint16_t offset) const {
        return FarPtr{read16(segment, uint16_t(offset + 2)), read16(segment, offset)};
    }
    void write_far(uint16_t segment, uint16_t offset, FarPtr p) {
        write16(segment, offset, p.offset);
        write16(segment, uint16_t(offset + 2), p.segment);
    }

    // Byte strings in emulated memory (offsets wrap within the segment).
    void write_bytes(uint16_t segment, uint16_t offset, std::span<const uint8_t> data);
    void write_string(uint16_t segment, uint16_t offset, const std::string& text);
    std::string read_bytes(uint16_t segment, uint16_t offset, size_t count) const;
    // Reads up to `limit` bytes, stopping before the first 0 byte.
    std::string read_asciiz(uint16_t segment, uint16_t offset, size_t limit = 128) const;

    const uint8_t* raw() const { return bytes_.get(); }
    uint8_t* raw() { return bytes_.get(); }

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace voltab::pc
