// The description file's reader on any bytes: fed whole and in reads of a size taken from the
// first byte, it must give the same 26 notes, none longer than 255, and never fail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "report/notes_reader.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voltab::report;
    std::span<const uint8_t> file(data, size);
    auto whole = read_notes(file);

    size_t chunk = size > 0 ? size_t(data[0] % 130) + 1 : 1;
    NotesReader reader;
    for (size_t at = 0; at < size && !reader.done(); at += chunk) {
        reader.feed(file.subspan(at, std::min(chunk, size - at)));
    }
    reader.finish();
    check(reader.notes() == whole);
    for (int k = 1; k <= note_count; ++k) {
        const auto& note = whole[size_t(k)];
        check(note.size() <= note_length_limit);
        const int colour = note_colour(note);
        check(colour >= 0 && colour <= 31);
        check(note_text(note).size() + (note.empty() ? 0 : 1) == note.size());
    }
    return 0;
}
