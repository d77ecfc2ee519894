#pragma once

#include <vector>

#include "tests/support/headless.h"
#include "window/window.h"

namespace voltab::window {

// A headless PC with an allocated toolkit whose draw_box calls are recorded.
struct ToolkitFixture {
    ToolkitFixture() {
        windows.allocate();
        windows.on_box = [this](const Box& box) { boxes.push_back(box); };
    }

    test::HeadlessPc h;
    WindowToolkit windows;
    std::vector<Box> boxes;
};

}  // namespace voltab::window
