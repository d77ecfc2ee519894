#include "window/attribute.h"

namespace voltab::window {

namespace {
constexpr int16_t highest_steady_colour = 15;
// With the foreground's extra 16 this makes the blink bit 128.
constexpr int16_t blink_complement = 112;
}  // namespace

int16_t make_attribute(int16_t foreground, int16_t background) {
    int16_t result = int16_t(foreground + 16 * background);
    if (foreground > highest_steady_colour) {
        result = int16_t(result + blink_complement);
    }
    return result;
}

}  // namespace voltab::window
