#include "platform/pc/memory.h"

namespace voltab::pc {

void Memory::write_bytes(uint16_t segment, uint16_t offset, std::span<const uint8_t> data) {
    for (size_t i = 0; i < data.size(); ++i) {
        write8(segment, uint16_t(offset + i), data[i]);
    }
}

void Memory::write_string(uint16_t segment, uint16_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        write8(segment, uint16_t(offset + i), uint8_t(text[i]));
    }
}

std::string Memory::read_bytes(uint16_t segment, uint16_t offset, size_t count) const {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        out[i] = char(read8(segment, uint16_t(offset + i)));
    }
    return out;
}

std::string Memory::read_asciiz(uint16_t segment, uint16_t offset, size_t limit) const {
    std::string out;
    for (size_t i = 0; i < limit; ++i) {
        uint8_t b = read8(segment, uint16_t(offset + i));
        if (b == 0) {
            break;
        }
        out.push_back(char(b));
    }
    return out;
}

}  // namespace voltab::pc
