#include "platform/host/drive_listing.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/console/console.h"
#include "platform/dosbase/utf8_text.h"
#include "platform/terminal/cp437.h"

namespace voltab::host {

namespace {

constexpr std::string_view column_gap = "  ";
constexpr std::string_view unknown_bytes = "-";
constexpr std::string_view ready_word = "ready";
constexpr std::string_view not_ready_word = "not ready";

std::string hex_byte(unsigned char c) {
    char out[5];
    std::snprintf(out, sizeof out, "\\x%02X", c);
    return out;
}

// U+0080..U+009F: C1 controls, which some terminals obey.
bool is_c1(std::string_view sequence) {
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// A note as its user wrote it: in a UTF-8 file each character as it is; in a CP437 one (a file
// written for DOS) each byte as the screen shows it; a control, or a byte that is no part of a
// character, as its CP437 glyph either way.
std::string utf8_note(std::string_view note, bool utf8) {
    std::string out;
    for (size_t i = 0; i < note.size();) {
        const size_t length = utf8 ? dosbase::utf8_sequence_length(note, i) : 1;
        if (length > 1 && !is_c1(note.substr(i, length))) {
            out += note.substr(i, length);
            i += length;
        } else {
            terminal::append_utf8(out, terminal::cp437_to_unicode(uint8_t(note[i])));
            ++i;
        }
    }
    return out;
}

// 1234567 as "1,234,567".
std::string grouped(uint64_t value) {
    return console::Console::grouped(std::to_string(value));
}

// Characters as a terminal shows them, for the alignment: UTF-8 continuation bytes take none.
size_t width(std::string_view text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string shown_directory(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        const size_t length = dosbase::utf8_sequence_length(path, i);
        const std::string_view sequence = path.substr(i, std::max<size_t>(length, 1));
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (length == 0 || c < 0x20 || c == 0x7F || is_c1(sequence)) {
            for (unsigned char b : sequence) {
                out += hex_byte(b);
            }
        } else {
            out += sequence;
        }
        i += sequence.size();
    }
    return out;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = dosbase::utf8_sequence_length(text, i);
            if (length == 0) {
                char code[7];
                std::snprintf(code, sizeof code, "\\u%04X", 0xDC00 + c);
                out += code;
            } else if (is_c1(text.substr(i, length))) {
                char code[7];
                std::snprintf(code, sizeof code, "\\u%04X",
                              static_cast<unsigned char>(text[i + 1]));
                out += code;
                i += length - 1;
            } else {
                out += text.substr(i, length);
                i += length - 1;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char code[7];
                    std::snprintf(code, sizeof code, "\\u%04X", c);
                    out += code;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

bool notes_in_utf8(const std::vector<std::string_view>& notes) {
    // Together, as the file holds them: a character that a field's length cut in two is one.
    std::string joined;
    for (std::string_view note : notes) {
        joined += note;
    }
    return dosbase::cp437_of_utf8(joined).has_value();
}

std::string list_text(const std::vector<ListedDrive>& drives) {
    using Row = std::array<std::string, 6>;
    std::vector<Row> rows{{"DRIVE", "DIRECTORY", "STATE", "FREE", "TOTAL", "NOTE"}};
    for (const ListedDrive& d : drives) {
        const bool known = d.status.ready && d.status.space_known;
        rows.push_back(Row{std::string(1, d.status.letter) + ":",
                           shown_directory(d.status.root.path()),
                           std::string(d.status.ready ? ready_word : not_ready_word),
                           known ? grouped(d.status.free_bytes) : std::string(unknown_bytes),
                           known ? grouped(d.status.total_bytes) : std::string(unknown_bytes),
                           utf8_note(d.note, d.note_in_utf8)});
    }
    std::array<size_t, 6> widths{};
    for (const Row& r : rows) {
        for (size_t i = 0; i < r.size(); ++i) {
            widths[i] = std::max(widths[i], width(r[i]));
        }
    }
    std::string out;
    for (const Row& r : rows) {
        std::string line;
        for (size_t i = 0; i < r.size(); ++i) {
            const size_t pad = widths[i] - width(r[i]);
            const bool right = i == 3 || i == 4;  // the byte counts
            if (i > 0) {
                line += column_gap;
            }
            if (right) {
                line += std::string(pad, ' ') + r[i];
            } else if (i + 1 < r.size()) {
                line += r[i] + std::string(pad, ' ');
            } else {
                line += r[i];
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out;
}

std::string drive_json(const ListedDrive& d) {
    const bool known = d.status.ready && d.status.space_known;
    std::string out = "{\"drive\": " + json_string(std::string(1, d.status.letter) + ":");
    out += ", \"directory\": " + json_string(d.status.root.path());
    out += std::string(", \"ready\": ") + (d.status.ready ? "true" : "false");
    out += ", \"free_bytes\": " + (known ? std::to_string(d.status.free_bytes) : "null");
    out += ", \"total_bytes\": " + (known ? std::to_string(d.status.total_bytes) : "null");
    out += ", \"note\": " + json_string(utf8_note(d.note, d.note_in_utf8)) + "}";
    return out;
}

std::string list_json(const std::vector<ListedDrive>& drives) {
    std::string out = "[";
    for (size_t i = 0; i < drives.size(); ++i) {
        out += i == 0 ? "\n  " : ",\n  ";
        out += drive_json(drives[i]);
    }
    out += drives.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace voltab::host
