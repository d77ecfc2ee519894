// Feeds arbitrary bytes to the key decoder in pieces at varying times. The first byte of each
// piece says how long to cut it and how much time passes before it; the decoder must never
// crash, must let go of held bytes once their time is up, and must only produce keystrokes a
// BIOS could.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/key_decoder.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using voltab::terminal::KeyDecoder;
    KeyDecoder decoder;
    voltab::pc::Duration now{0};
    size_t at = 0;
    while (at < size) {
        uint8_t control = data[at++];
        size_t length = std::min<size_t>(control & 0x0F, size - at);
        now += std::chrono::milliseconds((control >> 4) * 4);
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), length), now);
        at += length;
        while (auto k = decoder.take()) {
            check(k->ch != 0 || k->scan != 0);  // a keystroke a BIOS could give
        }
    }
    decoder.tick(now + KeyDecoder::esc_delay);
    check(!decoder.deadline());  // no bytes held after their time
    return 0;
}
