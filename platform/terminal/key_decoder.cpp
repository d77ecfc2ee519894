#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "platform/terminal/cp437.h"
#include "platform/terminal/key_sequences.h"

namespace voltab::terminal {

namespace {

constexpr char esc = '\x1b';
constexpr size_t longest_control_sequence = 32;  // longer ones are garbage and are dropped

bool is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Parameter and intermediate bytes of a control sequence; any other printable ends it.
bool is_sequence_body(uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}
bool is_sequence_final(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || b == '$';
}

}  // namespace

void KeyDecoder::add_sequences(std::vector<KeySequence> sequences) {
    waiting_.push_back(std::move(sequences));
}

void KeyDecoder::build_table() {
    if (!has_common_) {
        has_common_ = true;
        waiting_.insert(waiting_.begin(), common_sequences());
    }
    for (std::vector<KeySequence>& batch : waiting_) {
        merge(std::move(batch));
    }
    waiting_.clear();
}

void KeyDecoder::merge(std::vector<KeySequence> sequences) {
    // Single bytes are decoded as themselves.
    std::erase_if(sequences,
                  [](const KeySequence& s) { return s.bytes.size() < 2 || s.bytes[0] != esc; });
    for (const KeySequence& s : sequences) {
        longest_sequence_ = std::max(longest_sequence_, s.bytes.size());
    }
    sequences_.insert(sequences_.end(), std::make_move_iterator(sequences.begin()),
                      std::make_move_iterator(sequences.end()));
    // Stable, so that equal bytes stay in the order they came: the last of each run wins.
    std::stable_sort(sequences_.begin(), sequences_.end(),
                     [](const KeySequence& a, const KeySequence& b) { return a.bytes < b.bytes; });
    auto last_of_run = [&](size_t i) {
        return i + 1 == sequences_.size() || sequences_[i + 1].bytes != sequences_[i].bytes;
    };
    size_t kept = 0;
    for (size_t i = 0; i < sequences_.size(); ++i) {
        if (last_of_run(i)) {
            if (kept != i) {
                sequences_[kept] = std::move(sequences_[i]);
            }
            ++kept;
        }
    }
    sequences_.resize(kept);
}

std::vector<KeySequence>::const_iterator KeyDecoder::first_not_before(
    std::string_view bytes) const {
    return std::lower_bound(
        sequences_.begin(), sequences_.end(), bytes,
        [](const KeySequence& s, std::string_view b) { return std::string_view(s.bytes) < b; });
}

const KeySequence* KeyDecoder::find(std::string_view bytes) const {
    auto it = first_not_before(bytes);
    return it != sequences_.end() && it->bytes == bytes ? &*it : nullptr;
}

void KeyDecoder::feed(std::string_view bytes, pc::Duration now) {
    tick(now);
    if (bytes.empty()) {
        return;
    }
    pending_.append(bytes);
    last_input_ = now;
    process(false);
}

void KeyDecoder::tick(pc::Duration now) {
    if (!pending_.empty() && now - last_input_ >= esc_delay) {
        process(true);
    }
}

std::optional<pc::Duration> KeyDecoder::deadline() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return last_input_ + esc_delay;
}

std::optional<pc::Keystroke> KeyDecoder::take() {
    if (keys_.empty()) {
        return std::nullopt;
    }
    pc::Keystroke k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::clear() {
    pending_.clear();
    keys_.clear();
}

void KeyDecoder::process(bool timed_out) {
    while (!pending_.empty()) {
        if (step(timed_out) == Step::need_more) {
            return;
        }
    }
}

KeyDecoder::Step KeyDecoder::step(bool timed_out) {
    const uint8_t first = uint8_t(pending_[0]);
    if (first == uint8_t(esc)) {
        return escape(timed_out);
    }
    if (first >= 0x80) {
        return utf8(timed_out);
    }
    if (auto k = ascii_keystroke(first)) {
        emit(*k);
    }
    pending_.erase(0, 1);
    return Step::consumed;
}

size_t KeyDecoder::known_prefix(std::string_view text, bool& could_grow) const {
    could_grow = false;
    for (auto it = first_not_before(text); it != sequences_.end() && it->bytes.starts_with(text);
         ++it) {
        if (it->bytes.size() > text.size()) {
            could_grow = true;
            break;
        }
    }
    for (size_t len = std::min(text.size(), longest_sequence_); len >= 2; --len) {
        if (find(text.substr(0, len))) {
            return len;
        }
    }
    return 0;
}

void KeyDecoder::emit_alt(KeyEvent event) {
    event.modifiers |= mods::alt;
    emit(bios_keystroke(event));
}

KeyDecoder::Step KeyDecoder::escape(bool timed_out) {
    if (!has_common_ || !waiting_.empty()) {
        build_table();
    }
    const std::string_view text(pending_);
    if (text.size() == 1) {
        if (!timed_out) {
            return Step::need_more;
        }
        emit(*ascii_keystroke(uint8_t(esc)));
        pending_.erase(0, 1);
        return Step::consumed;
    }
    bool could_grow = false;
    size_t known = known_prefix(text, could_grow);
    if (could_grow && !timed_out) {
        return Step::need_more;
    }
    if (known > 0) {
        emit(bios_keystroke(find(text.substr(0, known))->event));
        pending_.erase(0, known);
        return Step::consumed;
    }
    const uint8_t second = uint8_t(text[1]);
    if (second == uint8_t(esc)) {
        // Esc before a sequence: Alt with that key (rxvt); otherwise Esc pressed twice.
        bool inner_grows = false;
        size_t inner = known_prefix(text.substr(1), inner_grows);
        if (inner_grows && !timed_out) {
            return Step::need_more;
        }
        if (inner > 0) {
            emit_alt(find(text.substr(1, inner))->event);
            pending_.erase(0, 1 + inner);
            return Step::consumed;
        }
        emit(*ascii_keystroke(uint8_t(esc)));
        pending_.erase(0, 1);
        return Step::consumed;
    }
    if ((second == '[' || second == 'O') && (text.size() > 2 || !timed_out)) {
        Step s = control_sequence(2, timed_out);
        if (s == Step::consumed || !timed_out) {
            return s;
        }
    }
    if (second >= 0x80) {
        // Not a sequence and no key the BIOS knows with Alt: the Esc key, then the rest.
        emit(*ascii_keystroke(uint8_t(esc)));
        pending_.erase(0, 1);
        return Step::consumed;
    }
    if (auto k = alt_keystroke(second)) {
        emit(*k);
    }
    pending_.erase(0, 2);
    return Step::consumed;
}

KeyDecoder::Step KeyDecoder::control_sequence(size_t introducer_length, bool timed_out) {
    // An unknown sequence is swallowed whole, so that its bytes do not turn into keys.
    const std::string_view text(pending_);
    for (size_t i = introducer_length; i < text.size(); ++i) {
        uint8_t b = uint8_t(text[i]);
        if (is_sequence_final(b) && !(i == introducer_length && b == '[')) {
            pending_.erase(0, i + 1);
            return Step::consumed;
        }
        if (!is_sequence_body(b) && b != '[') {
            // Broken off by another key: drop the introducer and go on with that key.
            pending_.erase(0, i);
            return Step::consumed;
        }
        if (i >= longest_control_sequence) {
            pending_.erase(0, i + 1);
            return Step::consumed;
        }
    }
    if (timed_out) {
        if (text.size() > introducer_length) {
            pending_.erase(0, text.size());
            return Step::consumed;
        }
        return Step::need_more;  // only the introducer: the caller takes it as Alt+[ or Alt+O
    }
    return Step::need_more;
}

KeyDecoder::Step KeyDecoder::utf8(bool timed_out) {
    const std::string_view text(pending_);
    const uint8_t lead = uint8_t(text[0]);
    size_t length = 0;
    char32_t cp = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        pending_.erase(0, 1);  // a stray continuation or an invalid lead byte
        return Step::consumed;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            if (!timed_out) {
                return Step::need_more;
            }
            pending_.erase(0, i);  // cut short: drop what came
            return Step::consumed;
        }
        uint8_t b = uint8_t(text[i]);
        bool in_range = i == 1 ? (b >= low && b <= high) : is_continuation(b);
        if (!in_range) {
            pending_.erase(0, i);  // the next byte starts afresh
            return Step::consumed;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pending_.erase(0, length);
    // Characters whose CP437 code is a control code would be read as Ctrl keys: dropped.
    if (auto code = unicode_to_cp437(cp); code && *code >= 0x80) {
        emit(pc::Keystroke{0, *code});
    }
    return Step::consumed;
}

}  // namespace voltab::terminal
