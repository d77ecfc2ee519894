#pragma once

// Reading what a terminal is sent for colours: its SGR sequences, and the printed characters
// that come without a foreground or a background of their own (so in the terminal's default,
// which a light theme makes black on white).

#include <string>
#include <string_view>
#include <vector>

namespace voltab::terminal::sgr_test {

// The parameters of each SGR ("\x1b[...m") in `text`, as written ("0;97;40").
inline std::vector<std::string> sgr_sequences(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\x1b' || text[i + 1] != '[') {
            continue;
        }
        size_t end = i + 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) {
            ++end;
        }
        if (end < text.size() && text[end] == 'm') {
            out.emplace_back(text.substr(i + 2, end - i - 2));
        }
        i = end;
    }
    return out;
}

// How many parameters an SGR has: those between semicolons (a colon's sub-parameters belong to
// their parameter).
inline size_t sgr_parameter_count(std::string_view parameters) {
    size_t count = 1;
    for (char c : parameters) {
        count += c == ';';
    }
    return count;
}

// The printed characters of `text` (UTF-8 sequences counted once, line ends not) that no SGR
// since the last reset has given both a foreground and a background.
inline int characters_in_default_colours(std::string_view text) {
    bool fg = false;
    bool bg = false;
    int uncoloured = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) {
                ++end;
            }
            if (end < text.size() && text[end] == 'm') {
                std::string_view params = text.substr(i + 2, end - i - 2);
                size_t start = 0;
                while (start <= params.size()) {
                    size_t semicolon = params.find(';', start);
                    std::string_view p = params.substr(start, semicolon == std::string_view::npos
                                                                  ? std::string_view::npos
                                                                  : semicolon - start);
                    int n = p.empty() ? 0 : std::stoi(std::string(p.substr(0, p.find(':'))));
                    if (n == 0) {
                        fg = bg = false;
                    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 38) {
                        fg = true;
                    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107) || n == 48) {
                        bg = true;
                    }
                    if (n == 38 || n == 48) {
                        // 38;5;n or 38;2;r;g;b: skip the colour's own parameters.
                        if (p.find(':') == std::string_view::npos &&
                            semicolon != std::string_view::npos) {
                            size_t kind_end = params.find(';', semicolon + 1);
                            std::string_view kind = params.substr(semicolon + 1, 1);
                            int skip = kind == "5" ? 1 : 3;
                            size_t at = kind_end;
                            for (int k = 0; k < skip && at != std::string_view::npos; ++k) {
                                at = params.find(';', at + 1);
                            }
                            semicolon = at;
                        }
                    }
                    if (semicolon == std::string_view::npos) {
                        break;
                    }
                    start = semicolon + 1;
                }
            }
            i = end;
            continue;
        }
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == ']') {
            // An operating system command, up to its BEL or ST.
            size_t end = text.find_first_of("\a\x1b", i + 2);
            i = end == std::string_view::npos ? text.size() : end + (text[end] == '\x1b');
            continue;
        }
        if (c == 0x1b) {
            ++i;  // an escape of one character (ESC > and the like)
            continue;
        }
        if (c == '\n' || c == '\r' || (c & 0xC0) == 0x80) {
            continue;  // a line end, or a UTF-8 continuation byte
        }
        if (c >= 0x20 && (!fg || !bg)) {
            ++uncoloured;
        }
    }
    return uncoloured;
}

}  // namespace voltab::terminal::sgr_test
