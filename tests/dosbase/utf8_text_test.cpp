#include "platform/dosbase/utf8_text.h"

#include <gtest/gtest.h>

namespace voltab::dosbase {
namespace {

struct Case {
    std::string_view utf8;
    std::optional<std::string_view> cp437;  // nothing: handed over as it is
};

TEST(Utf8AsCp437, EachCharacterItsGlyphOrAQuestionMark) {
    const Case cases[] = {
        {"", std::nullopt},
        {"3Local disk\r\n0Floppy\r\n", std::nullopt},  // ASCII alone needs nothing
        {"3Caf\xC3\xA9\r\n", "3Caf\x82\r\n"},          // e acute
        {"\xE2\x82\xAC", "?"},                         // the euro sign: no glyph
        {"3Caf\xC3\xA9 \xE2\x82\xAC 5", "3Caf\x82 ? 5"},
        {"\xC3\xBC\xC2\xA3\xC3\xB1\xC3\x84",
         "\x81\x9C\xA4\x8E"},  // u umlaut, pound, n tilde, A umlaut
        {"\xE2\x94\x80\xE2\x94\x82\xE2\x94\x8C\xE2\x95\x90", "\xC4\xB3\xDA\xCD"},  // box lines
        {"\xCE\xB2", "\xE1"},  // Greek beta for the sharp s
        {"\xC2\xA0", "\xFF"},  // the no-break space
        {"a\xE2\x86\x92"
         "b",
         "a?b"},                      // an arrow that CP437 keeps at 1Ah, the end of a file
        {"\xE2\x98\xBA", "?"},        // the smiley of 01h
        {"\xE2\x8C\x82", "?"},        // the house of 7Fh
        {"\xC2\x85", "?"},            // a C1 control
        {"\xF0\x9F\x98\x80!", "?!"},  // beyond the BMP
        {"\xEF\xBB\xBF"
         "3Caf\xC3\xA9",
         "3Caf\x82"},  // a byte-order mark goes
        {"\xEF\xBB\xBF"
         "3Cafe",
         "3Cafe"},
        {"a\xEF\xBB\xBF"
         "b",
         "a?b"},  // one further on is a character like any other
        // Not UTF-8: CP437 already, as DOS's own files are.
        {"3Caf\x82\r\n", std::nullopt},
        {"\xC3\xA9 and then \xFF", std::nullopt},
        {"\xC0\xAF", std::nullopt},          // overlong
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // beyond U+10FFFF
        {"Caf\xC3", std::nullopt},           // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        const std::optional<std::string> got = cp437_of_utf8(c.utf8);
        ASSERT_EQ(got.has_value(), c.cp437.has_value()) << got.value_or("(as it is)");
        if (got) {
            EXPECT_EQ(*got, *c.cp437);
        }
    }
}

TEST(Utf8AsCp437, SequencesAndCodePoints) {
    EXPECT_EQ(utf8_sequence_length("a", 0), 1u);
    EXPECT_EQ(utf8_sequence_length("\xC3\xA9", 0), 2u);
    EXPECT_EQ(utf8_sequence_length("\xE2\x82\xAC", 0), 3u);
    EXPECT_EQ(utf8_sequence_length("\xF0\x9F\x98\x80", 0), 4u);
    EXPECT_EQ(utf8_sequence_length("\xA9", 0), 0u);
    EXPECT_EQ(utf8_code_point("\xC3\xA9"), U'\u00E9');
    EXPECT_EQ(utf8_code_point("\xE2\x82\xAC"), U'\u20AC');
    EXPECT_EQ(utf8_code_point("\xF0\x9F\x98\x80"), U'\U0001F600');
    EXPECT_TRUE(is_utf8("Caf\xC3\xA9"));
    EXPECT_FALSE(is_utf8("Caf\x82"));
}

}  // namespace
}  // namespace voltab::dosbase
