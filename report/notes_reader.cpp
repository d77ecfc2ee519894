#include "report/notes_reader.h"

#include <charconv>
#include <cmath>

namespace voltab::report {

namespace {
constexpr uint8_t blank = ' ';
constexpr uint8_t tab = '\t';
constexpr uint8_t line_feed = '\n';
constexpr uint8_t carriage_return = '\r';
constexpr uint8_t comma = ',';
constexpr uint8_t quote = '"';
constexpr uint8_t end_of_data = 0x1A;  // Ctrl-Z

constexpr int base_colour = 8;
constexpr int last_colour = 31;
constexpr int fallback_colour = 8;
}  // namespace

void NotesReader::feed(uint8_t byte) {
    if (done()) {
        return;
    }
    if (byte == end_of_data) {
        finish();
        return;
    }
    step(byte);
}

void NotesReader::feed(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        if (done()) {
            return;
        }
        feed(byte);
    }
}

void NotesReader::finish() {
    if (done()) {
        return;
    }
    if (state_ == State::unquoted || state_ == State::quoted) {
        end_field();
    }
    ended_ = true;
}

void NotesReader::end_field() {
    ++fields_;
    notes_[size_t(fields_)] = std::move(field_);
    field_.clear();
}

// Adds a character to the field under way; a full field ends first and the character starts
// the next one.
void NotesReader::append(uint8_t byte) {
    if (field_.size() == note_length_limit) {
        end_field();
        state_ = State::field_start;
        if (!done()) {
            step(byte);
        }
        return;
    }
    field_.push_back(char(byte));
}

void NotesReader::step(uint8_t byte) {
    switch (state_) {
        case State::field_start:
            if (byte == blank) {
                return;
            }
            if (byte == quote) {
                state_ = State::quoted;
                return;
            }
            state_ = State::unquoted;
            [[fallthrough]];
        case State::unquoted:
            if (byte == comma) {
                end_field();
                state_ = State::field_start;
            } else if (byte == carriage_return) {
                end_field();
                state_ = State::after_cr;
            } else if (byte == line_feed) {
                end_field();
                state_ = State::after_lf;
            } else {
                append(byte);
            }
            return;
        case State::quoted:
            if (byte == quote) {
                end_field();
                state_ = State::after_quote;
            } else {
                append(byte);
            }
            return;
        case State::after_quote:
            if (byte == blank || byte == tab) {
                return;
            }
            if (byte == comma) {
                state_ = State::field_start;
            } else if (byte == carriage_return) {
                state_ = State::after_cr;
            } else if (byte == line_feed) {
                state_ = State::after_lf;
            } else {
                state_ = State::field_start;
                step(byte);
            }
            return;
        case State::after_cr:
            if (byte == line_feed) {
                return;
            }
            state_ = State::field_start;
            step(byte);
            return;
        case State::after_lf:
            if (byte == carriage_return || byte == line_feed) {
                state_ = State::after_lf_pair;
                return;
            }
            state_ = State::field_start;
            step(byte);
            return;
        case State::after_lf_pair:
            if (byte == line_feed) {
                return;
            }
            state_ = State::field_start;
            step(byte);
            return;
    }
}

std::array<std::string, note_count + 1> read_notes(std::span<const uint8_t> file) {
    NotesReader reader;
    reader.feed(file);
    reader.finish();
    return reader.notes();
}

std::array<std::string, note_count + 1> read_notes(std::string_view file) {
    return read_notes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

int note_colour(std::string_view note) {
    size_t i = 0;
    while (i < note.size() && (note[i] == ' ' || note[i] == '\t' || note[i] == '\n')) {
        ++i;
    }
    // The number's characters, converted with correct rounding.
    std::string number;
    if (i < note.size() && (note[i] == '+' || note[i] == '-')) {
        if (note[i] == '-') {
            number.push_back('-');
        }
        ++i;
    }
    size_t digits = 0;
    for (; i < note.size() && note[i] >= '0' && note[i] <= '9'; ++i, ++digits) {
        number.push_back(note[i]);
    }
    if (i < note.size() && note[i] == '.') {
        number.push_back('.');
        for (++i; i < note.size() && note[i] >= '0' && note[i] <= '9'; ++i, ++digits) {
            number.push_back(note[i]);
        }
    }
    double value = 0;
    if (digits > 0) {
        // At most 255 characters: the value may be huge but stays finite in a double.
        std::from_chars(number.data(), number.data() + number.size(), value);
    }
    double sum = base_colour + value;
    // nearbyint rounds half to even in the default rounding mode, like CINT.
    double rounded = std::nearbyint(sum);
    if (!(rounded >= 0 && rounded <= last_colour)) {
        return fallback_colour;
    }
    return int(rounded);
}

std::string_view note_text(std::string_view note) {
    return note.empty() ? note : note.substr(1);
}

}  // namespace voltab::report
