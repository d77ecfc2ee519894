/*
 * Checks make_attribute against a table: the background times 16 is added to the low four
 * foreground bits, and a foreground of 16 or more also sets bit 7, so 20 on 1 gives 4 + 16 + 128 =
 * 148.
 */
#include "window/attribute.h"

#include <gtest/gtest.h>

#include <array>

namespace voltab::window {
namespace {

TEST(MakeAttribute, Table) {
    struct Case {
        int16_t foreground, background, result;
    };
    const std::array<Case, 11> cases{{
        {15, 1, 31},
        {14, 5, 94},
        {15, 4, 79},
        {7, 0, 7},
        {0, 0, 0},
        {20, 1, 148},  // red on blue, blinking
        {0, 7, 112},
        {15, 15, 255},
        {16, 0, 128},
        {31, 7, 255},
        {7, 8, 135},  // a background of 8 reaches bit 7 too
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(make_attribute(c.foreground, c.background), c.result)
            << c.foreground << ", " << c.background;
    }
}

}  // namespace
}  // namespace voltab::window
