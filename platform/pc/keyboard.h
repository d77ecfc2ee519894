#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/pc/clock.h"

namespace voltab::pc {

// A BIOS keystroke: scan code and character; extended keys have character 0.
struct Keystroke {
    uint8_t scan = 0;
    uint8_t ch = 0;

    uint16_t word() const { return uint16_t((scan << 8) | ch); }
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

namespace scan {
inline constexpr uint8_t esc = 1;
inline constexpr uint8_t backspace = 14;
inline constexpr uint8_t tab = 15;
inline constexpr uint8_t enter = 28;
inline constexpr uint8_t space = 57;
inline constexpr uint8_t f1 = 59;
inline constexpr uint8_t f2 = 60;
inline constexpr uint8_t f10 = 68;
inline constexpr uint8_t home = 71;
inline constexpr uint8_t up = 72;
inline constexpr uint8_t pgup = 73;
inline constexpr uint8_t left = 75;
inline constexpr uint8_t right = 77;
inline constexpr uint8_t end = 79;
inline constexpr uint8_t down = 80;
inline constexpr uint8_t pgdn = 81;
inline constexpr uint8_t ins = 82;
inline constexpr uint8_t del = 83;
inline constexpr uint8_t shift_f1 = 84;
inline constexpr uint8_t ctrl_f1 = 94;
inline constexpr uint8_t alt_f1 = 104;
inline constexpr uint8_t f11 = 133;
inline constexpr uint8_t f12 = 134;
}  // namespace scan

// Where keystrokes come from: the host terminal (or a test's script).
class KeySource {
  public:
    virtual ~KeySource() = default;
    // A keystroke if one is there now.
    virtual std::optional<Keystroke> poll() = 0;
    // Blocks up to `timeout` for a keystroke.
    virtual std::optional<Keystroke> wait(Duration timeout) = 0;
};

// The BIOS keyboard buffer with int 16h "read" and "test".
//
// Waiting costs no CPU: a test blocks (for up to one timer tick, woken at once by a key)
// only after several tests in a row with no other work in between, so a busy-poll key loop
// sleeps in the kernel while a scan that tests between its drive calls never waits.
class Keyboard {
  public:
    static constexpr int idle_tests_before_blocking = 8;

    explicit Keyboard(Clock& clock) : clock_(clock) {}

    void set_source(KeySource* source) { source_ = source; }
    // Called before the keyboard blocks, so the host can show the screen first.
    void on_wait(std::function<void()> callback) { on_wait_ = std::move(callback); }

    void push(Keystroke k) { buffer_.push_back(k); }
    std::optional<Keystroke> test();
    Keystroke read();
    void note_activity() { idle_tests_ = 0; }
    void flush() { buffer_.clear(); }
    // Keystrokes read so far: what the program did between two of them answers one key.
    uint64_t keys_read() const { return keys_read_; }

  private:
    void pull();

    uint64_t keys_read_ = 0;
    Clock& clock_;
    KeySource* source_ = nullptr;
    std::deque<Keystroke> buffer_;
    int idle_tests_ = 0;
    std::function<void()> on_wait_;
};

}  // namespace voltab::pc
