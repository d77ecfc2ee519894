/*
 * Cuts text into words at spaces and tabs in one pass, copying each word out.
 */
#include "platform/interpreter/command_aliases.h"

namespace voltab::interpreter {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        // Trailing blanks leave an empty last word, dropped here: " a  b " gives "a" and "b".
        if (i > start) {
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

}  // namespace voltab::interpreter
