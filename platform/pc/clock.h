#pragma once

#include <chrono>

namespace voltab::pc {

using Duration = std::chrono::nanoseconds;

// Time as the emulated PC sees it. The host clock runs in real time; tests use a virtual
// clock whose sleeps only move it forward.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual Duration now() = 0;
    virtual void sleep_for(Duration d) = 0;
    virtual bool is_virtual() const = 0;
};

class HostClock final : public Clock {
  public:
    Duration now() override;
    void sleep_for(Duration d) override;
    bool is_virtual() const override { return false; }
};

class VirtualClock final : public Clock {
  public:
    Duration now() override { return now_; }
    void sleep_for(Duration d) override {
        if (d.count() > 0) {
            now_ += d;
        }
    }
    bool is_virtual() const override { return true; }
    void advance(Duration d) { sleep_for(d); }

  private:
    Duration now_{0};
};

}  // namespace voltab::pc
