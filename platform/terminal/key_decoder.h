#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/terminal/bios_keys.h"
#include "platform/terminal/key_sequences.h"

namespace voltab::terminal {

// Turns the bytes a terminal sends into BIOS keystrokes. Pure: it is fed bytes with the time
// they arrived and never reads or waits itself. An Esc that may begin a sequence is held until
// more bytes show what it is, or until `esc_delay` has passed without any (then it is the Esc
// key); a lone Esc therefore arrives within 25 ms.
class KeyDecoder {
  public:
    static constexpr pc::Duration esc_delay = std::chrono::milliseconds(25);

    // Knows the common terminals' sequences.
    KeyDecoder() = default;

    // Adds or replaces sequences (the terminal's own, from terminfo); a later one of the same
    // bytes wins.
    void add_sequences(std::vector<KeySequence> sequences);

    // Bytes that arrived at `now`.
    void feed(std::string_view bytes, pc::Duration now);
    // Lets held bytes go once their time is up.
    void tick(pc::Duration now);
    // When `tick` must be called next, if bytes are held.
    std::optional<pc::Duration> deadline() const;

    std::optional<pc::Keystroke> take();
    bool has_keys() const { return !keys_.empty(); }
    // Forgets held bytes and decoded keys.
    void clear();

  private:
    enum class Step { consumed, need_more };

    void process(bool timed_out);
    Step step(bool timed_out);
    Step escape(bool timed_out);
    Step control_sequence(size_t introducer_length, bool timed_out);
    Step utf8(bool timed_out);
    // The length of the longest known sequence at the start of `text` (0: none), and whether
    // `text` could still grow into a longer known one.
    size_t known_prefix(std::string_view text, bool& could_grow) const;
    std::vector<KeySequence>::const_iterator first_not_before(std::string_view bytes) const;
    const KeySequence* find(std::string_view bytes) const;
    // Sorts what was added into the table, after the common sequences: at the first Esc, not
    // at start-up, where it cost about as much as the terminal's own set-up.
    void build_table();
    void merge(std::vector<KeySequence> sequences);
    void emit(pc::Keystroke k) { keys_.push_back(k); }
    void emit_alt(KeyEvent event);

    // Sorted by bytes, one entry each (a map's node per sequence cost more still).
    std::vector<KeySequence> sequences_;
    std::vector<std::vector<KeySequence>> waiting_;  // added, not yet in the table
    bool has_common_ = false;
    size_t longest_sequence_ = 0;
    std::string pending_;
    pc::Duration last_input_{0};
    std::deque<pc::Keystroke> keys_;
};

}  // namespace voltab::terminal
