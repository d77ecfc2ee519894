#pragma once

#include <functional>
#include <vector>

#include "tests/support/headless.h"
#include "window/window.h"

namespace voltab::window {

// Hands each box open_window draws to a test's function.
struct BoxCallback final : BoxObserver {
    explicit BoxCallback(std::function<void(const Box&)> to_call) : call(std::move(to_call)) {}
    void drawing(const Box& box) override { call(box); }
    std::function<void(const Box&)> call;
};

// A headless PC with an allocated toolkit whose draw_box calls are recorded.
struct ToolkitFixture {
    ToolkitFixture() {
        windows.allocate();
        windows.box_observer = &recorder;
    }

    test::HeadlessPc h;
    WindowToolkit windows;
    std::vector<Box> boxes;
    BoxCallback recorder{[this](const Box& box) { boxes.push_back(box); }};
};

}  // namespace voltab::window
