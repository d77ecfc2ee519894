#pragma once

#include <string>
#include <string_view>

// The one form of a refused setting's message: "NAME: what is wrong; what it takes", on one
// line whatever the value holds.
namespace voltab::host {

// A value as it can stand in the message: in double quotes, control bytes shown as \xNN.
inline std::string quoted(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out.push_back(char(c));
        }
    }
    return out + "\"";
}

inline std::string refusal(std::string_view name, std::string_view problem,
                           std::string_view accepted) {
    return std::string(name) + ": " + std::string(problem) + "; " + std::string(accepted);
}

}  // namespace voltab::host
