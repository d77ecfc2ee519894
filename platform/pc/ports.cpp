#include "platform/pc/ports.h"

namespace voltab::pc {

void Ports::map(uint16_t number, Reader reader, Writer writer) {
    devices_[number] = Device{std::move(reader), std::move(writer)};
}

uint8_t Ports::in(uint16_t number) {
    auto it = devices_.find(number);
    if (it == devices_.end() || !it->second.reader) {
        return 0xFF;
    }
    return it->second.reader();
}

void Ports::out(uint16_t number, uint8_t value) {
    auto it = devices_.find(number);
    if (it != devices_.end() && it->second.writer) {
        it->second.writer(value);
    }
}

}  // namespace voltab::pc
