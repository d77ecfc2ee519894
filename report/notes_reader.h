#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace voltab::report {

inline constexpr int note_count = 26;
inline constexpr size_t note_length_limit = 255;

// Reads the 26 fields of the drive description file from a byte stream, one byte at a time,
// so it can be fed from reads of any size and a field may span any number of them.
//
// A field: blanks in front are skipped (tabs are kept); a field that starts with a double
// quote runs to the next double quote (commas, CR and LF included), after which blanks and
// tabs are skipped and a comma or line end is its separator, anything else starts the next
// field; an unquoted field runs up to a comma, CR or LF, trailing blanks kept. A field holds
// at most 255 characters; when a further character that is no separator follows, the field
// ends there and that character begins the next field. Separators: one comma; CR and any LFs
// after it; LF, at most one CR or LF, then any LFs. Ctrl-Z or the end of the data ends the
// data: a field under way is kept, and notes never reached stay empty.
class NotesReader {
  public:
    // Takes the next byte of the file; bytes after the 26th field or after Ctrl-Z are ignored.
    void feed(uint8_t byte);
    void feed(std::span<const uint8_t> bytes);
    // The physical end of the file.
    void finish();
    // All 26 fields read, or the data has ended: the rest of the file is not needed.
    bool done() const { return ended_ || fields_ == note_count; }
    int fields_read() const { return fields_; }

    // Entry k (1..26) is the note of drive k; entry 0 is unused.
    const std::array<std::string, note_count + 1>& notes() const { return notes_; }

  private:
    enum class State {
        field_start,    // skipping blanks before a field
        unquoted,       // inside a field without quotes
        quoted,         // inside double quotes
        after_quote,    // after the closing quote, looking for the separator
        after_cr,       // a CR ended the field: LFs belong to it
        after_lf,       // an LF ended the field: one CR or LF may follow
        after_lf_pair,  // then any number of LFs
    };

    void step(uint8_t byte);
    void end_field();
    void append(uint8_t byte);

    std::array<std::string, note_count + 1> notes_;
    std::string field_;
    State state_ = State::field_start;
    int fields_ = 0;
    bool ended_ = false;
};

// Reads all 26 notes from a complete file image.
std::array<std::string, note_count + 1> read_notes(std::span<const uint8_t> file);
std::array<std::string, note_count + 1> read_notes(std::string_view file);

// The foreground of a drive's line: 8 + the decimal number the note begins with (blanks,
// tabs and LFs before it skipped, an optional sign, digits with an optional fraction; no
// number counts as 0), rounded half to even as BASIC's CINT does. A sum outside 0..31 has no
// console colour: it shows in 8 (dark grey), as a note without a number does.
int note_colour(std::string_view note);

// The note without its first character; an empty note gives an empty text.
std::string_view note_text(std::string_view note);

}  // namespace voltab::report
