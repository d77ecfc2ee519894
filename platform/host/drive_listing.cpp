#include "platform/host/drive_listing.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/console/console.h"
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

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), or 0 where there is none.
size_t utf8_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
        return 0;  // overlong, a surrogate, or beyond U+10FFFF
    }
    return length;
}

// U+0080..U+009F: C1 controls, which some terminals obey.
bool is_c1(std::string_view sequence) {
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// A host directory as it may stand on a terminal: no control byte gets there as itself, nor
// a byte that is not UTF-8; those show as \xNN.
std::string shown_directory(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        const size_t length = utf8_length(path, i);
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

std::string utf8_note(std::string_view note) {
    std::string out;
    for (unsigned char c : note) {
        terminal::append_utf8(out, terminal::cp437_to_unicode(c));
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

// A JSON string of `text`. JSON holds only text: a byte that is not UTF-8 is written as the
// escape of U+DC80..U+DCFF for it (the "surrogateescape" of PEP 383), so a script gets the
// directory back byte for byte (Python: .encode("utf-8", "surrogateescape")).
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = utf8_length(text, i);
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

}  // namespace

std::string list_text(const std::vector<ListedDrive>& drives) {
    using Row = std::array<std::string, 6>;
    std::vector<Row> rows{{"DRIVE", "DIRECTORY", "STATE", "FREE", "TOTAL", "NOTE"}};
    for (const ListedDrive& d : drives) {
        const bool known = d.status.ready && d.status.space_known;
        rows.push_back(Row{
            std::string(1, d.status.letter) + ":", shown_directory(d.status.root.path()),
            std::string(d.status.ready ? ready_word : not_ready_word),
            known ? grouped(d.status.free_bytes) : std::string(unknown_bytes),
            known ? grouped(d.status.total_bytes) : std::string(unknown_bytes), utf8_note(d.note)});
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

std::string list_json(const std::vector<ListedDrive>& drives) {
    std::string out = "[";
    for (size_t i = 0; i < drives.size(); ++i) {
        const ListedDrive& d = drives[i];
        const bool known = d.status.ready && d.status.space_known;
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"drive\": " + json_string(std::string(1, d.status.letter) + ":");
        out += ", \"directory\": " + json_string(d.status.root.path());
        out += std::string(", \"ready\": ") + (d.status.ready ? "true" : "false");
        out += ", \"free_bytes\": " + (known ? std::to_string(d.status.free_bytes) : "null");
        out += ", \"total_bytes\": " + (known ? std::to_string(d.status.total_bytes) : "null");
        out += ", \"note\": " + json_string(utf8_note(d.note)) + "}";
    }
    out += drives.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace voltab::host
