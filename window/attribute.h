#pragma once

#include <cstdint>

namespace voltab::window {

// The attribute byte of a foreground and a background colour: foreground + 16 * background,
// and a foreground of 16..31 (a colour asked to blink) sets the blink bit 128. Neither argument
// is limited; a background of 8 or more also reaches bit 7.
int16_t make_attribute(int16_t foreground, int16_t background);

}  // namespace voltab::window
