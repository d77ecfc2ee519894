#pragma once

namespace voltab::pc {

// The host terminal as the DOS kernel needs it around a child program: handed over in its
// normal state before the child starts, taken back (and the screen redrawn) after it ends.
class TerminalHandover {
  public:
    virtual ~TerminalHandover() = default;
    virtual void release() = 0;
    virtual void reclaim() = 0;
};

class NoHandover final : public TerminalHandover {
  public:
    void release() override {}
    void reclaim() override {}
};

}  // namespace voltab::pc
