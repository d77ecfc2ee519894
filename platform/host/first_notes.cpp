#include "platform/host/first_notes.h"

#include <array>
#include <string_view>

#include "platform/dosbase/utf8_text.h"

namespace voltab::host {

namespace {

// The template's colours, A: to Z: (examples/c/UTIL/VOLTAB.DAT): its unused letters keep
// theirs.
constexpr std::string_view template_colours = "00326154712315236124372156";
constexpr std::string_view floppy_note = "Floppy drive ? (not on this machine)";
constexpr std::string_view unused_note = "Network drive ?";
constexpr std::string_view own_note = "Your own VOLTAB directory (these notes)";

constexpr char local_colour = '3';      // light cyan, as the template's local hard disk
constexpr char share_colour = '1';      // light blue
constexpr char temporary_colour = '6';  // yellow, as the template's temporary files
constexpr char own_colour = '7';        // bright white

// A field holds 255 characters; the colour digit takes one.
constexpr size_t note_characters = 254;
constexpr char unsafe = '?';

// `text` with the letter's place ('?') filled in: "Network drive J:".
std::string with_letter(std::string_view text, char letter) {
    std::string out(text);
    out.replace(out.find('?'), 1, std::string(1, letter) + ":");
    return out;
}

// The filesystem type as people name it: FUSE's own subtype ("fuse.sshfs" is sshfs).
std::string shown_type(std::string_view type) {
    constexpr std::string_view fuse_prefix = "fuse.";
    return std::string(type.starts_with(fuse_prefix) ? type.substr(fuse_prefix.size()) : type);
}

bool is_tmpfs(const NotedDrive& drive) {
    return drive.mount && drive.mount->type == "tmpfs";
}

// What the drive is, in words.
std::string description(const NotedDrive& drive) {
    if (drive.own) {
        return std::string(own_note);
    }
    if (!drive.mount) {
        return drive.directory;
    }
    const Mount& m = *drive.mount;
    const std::string type = " (" + shown_type(m.type) + ")";
    const bool at_mount_point = m.mount_point == drive.directory;
    if (!is_share_type(m.type) || m.source.empty()) {
        return drive.directory + type;
    }
    return at_mount_point ? m.source + type + " on " + drive.directory
                          : drive.directory + " on " + m.source + type;
}

// As a field of the notes file may hold it: each character that is UTF-8 and no control as it
// is (a double quote as a single one, which a field in quotes cannot hold), anything else '?',
// at most `note_characters` of them.
std::string field_text(std::string_view text) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size() && characters < note_characters; ++characters) {
        const size_t length = dosbase::utf8_sequence_length(text, i);
        const std::string_view sequence = text.substr(i, std::max<size_t>(length, 1));
        i += sequence.size();
        const char32_t cp = length == 0 ? 0 : dosbase::utf8_code_point(sequence);
        if (length == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            out += unsafe;
        } else if (cp == '"') {
            out += '\'';
        } else {
            out += sequence;
        }
    }
    return out;
}

char colour_of(const NotedDrive& drive) {
    if (drive.own) {
        return own_colour;
    }
    if (is_tmpfs(drive)) {
        return temporary_colour;
    }
    return drive.mount && is_share_type(drive.mount->type) ? share_colour : local_colour;
}

}  // namespace

std::string note_of(const NotedDrive& drive) {
    const std::string note = colour_of(drive) + field_text(description(drive));
    // A comma ends an unquoted field: such a note goes in double quotes, its digit inside.
    return note.find(',') == std::string::npos ? note : "\"" + note + "\"";
}

std::string first_notes_file(const std::vector<NotedDrive>& drives) {
    std::array<std::string, 26> lines;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const size_t i = size_t(letter - 'A');
        lines[i] =
            template_colours[i] + with_letter(letter <= 'B' ? floppy_note : unused_note, letter);
    }
    for (const NotedDrive& drive : drives) {
        if (drive.letter >= 'A' && drive.letter <= 'Z') {
            lines[size_t(drive.letter - 'A')] = note_of(drive);
        }
    }
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

}  // namespace voltab::host
