/*
 * Sets the process's character type from the environment and answers two questions about it:
 * whether it is UTF-8, and which single byte carries a character. The byte lookup uses the current
 * locale, so take_locale_characters must have run first for it to match the environment.
 */
#include "platform/terminal/locale_characters.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace voltab::terminal {

namespace {

// The locale the environment names for LC_CTYPE, as setlocale reads it.
std::string_view locale_name_in_environment() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset, and the next is tried.
        if (value && *value) {
            return value;
        }
    }
    return "C";
}

bool utf8_codeset() {
    return names_utf8(std::string("x.") + nl_langinfo(CODESET));
}

}  // namespace

bool names_utf8(std::string_view locale_name) {
    const size_t dot = locale_name.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    // Without an '@' the length is huge and substr stops at the end; "de_DE.UTF-8@euro" gives
    // "UTF-8".
    std::string codeset(locale_name.substr(dot + 1, locale_name.find('@') - dot - 1));
    std::erase(codeset, '-');
    std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return codeset == "utf8";
}

bool take_locale_characters() {
    if (!std::setlocale(LC_CTYPE, "")) {
        std::setlocale(LC_CTYPE, names_utf8(locale_name_in_environment()) ? "C.UTF-8" : "C");
    }
    return utf8_codeset();
}

std::optional<std::string> locale_byte_of(char32_t ch) {
    if (!std::iswprint(wint_t(ch))) {
        return std::nullopt;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    // A failed conversion returns size_t(-1), so this rejects it along with multibyte results.
    if (std::wcrtomb(bytes, wchar_t(ch), &state) != 1) {
        return std::nullopt;
    }
    // A control byte is no character, whatever the set maps to it.
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte < 0x20 || byte == 0x7F) {
        return std::nullopt;
    }
    return std::string(1, bytes[0]);
}

}  // namespace voltab::terminal
