#include "report/notes_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltab::report {
namespace {

// The first notes a file gives; every later one must be empty.
struct ReaderCase {
    const char* name;
    std::string file;
    std::vector<std::string> notes;
};

std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

std::string lines(int count, std::string_view end = "\r\n") {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += std::to_string(i % 8) + "Line " + std::to_string(i) + std::string(end);
    }
    return out;
}

const std::string long_line = "3" + repeat('x', 299);
const std::string full_field = "3" + repeat('y', 254);

const ReaderCase reader_cases[] = {
    {"normal_layout",
     "0Floppy drive\r\n1B\r\n3Local hard disk\r\n",
     {"0Floppy drive", "1B", "3Local hard disk"}},
    {"last_line_without_line_end", "1a\r\n2b", {"1a", "2b"}},
    {"empty_file", "", {}},
    {"comma_splits_and_shifts_later_drives",
     "3Server, second floor\r\n4Next\r\n",
     {"3Server", "second floor", "4Next"}},
    {"quotes_keep_the_comma",
     "\"3Server, second floor\"\r\n4Next\r\n",
     {"3Server, second floor", "4Next"}},
    {"quotes_keep_cr_and_lf", "\"3a\r\nb\nc\"\r\n4d\r\n", {"3a\r\nb\nc", "4d"}},
    {"quotes_keep_leading_and_trailing_blanks", "\"  3a  \"\r\n", {"  3a  "}},
    {"blanks_and_tabs_after_quote_then_comma", "\"1x\" \t ,2y\r\n", {"1x", "2y"}},
    {"character_after_quote_starts_next_field", "\"1x\"2y\r\n3z\r\n", {"1x", "2y", "3z"}},
    {"blanks_after_quote_then_line_end", "\"1x\"   \r\n2y", {"1x", "2y"}},
    {"quote_inside_unquoted_field_is_plain", "1a\"b\r\n", {"1a\"b"}},
    {"unclosed_quote_runs_to_end", "\"1abc\r\n2d", {"1abc\r\n2d"}},
    {"leading_blanks_dropped", "   5Net drive\r\n", {"5Net drive"}},
    {"leading_tab_kept", "\t5Net\r\n", {"\t5Net"}},
    {"tabs_inside_kept", "5Net\tdrive\t\r\n", {"5Net\tdrive\t"}},
    {"trailing_blanks_kept", "3Disk   \r\n4x", {"3Disk   ", "4x"}},
    {"empty_line_is_a_field", "1a\r\n\r\n2b\r\n", {"1a", "", "2b"}},
    {"blank_line_is_an_empty_field", "1a\r\n   \r\n2b\r\n", {"1a", "", "2b"}},
    {"commas_only", ",,\r\n1a", {"", "", "", "1a"}},
    {"cr_then_many_lf", "1a\r\n\n\n2b", {"1a", "2b"}},
    {"cr_cr_is_an_empty_field", "1a\r\r2b", {"1a", "", "2b"}},
    {"lf_alone", "1a\n2b", {"1a", "2b"}},
    {"lf_cr", "1a\n\r2b", {"1a", "2b"}},
    {"lf_lf_lf", "1a\n\n\n2b", {"1a", "2b"}},
    {"lf_cr_lf_lf", "1a\n\r\n\n2b", {"1a", "2b"}},
    {"lf_cr_cr_is_an_empty_field", "1a\n\r\r2b", {"1a", "", "2b"}},
    {"lf_cr_lf_cr_is_an_empty_field", "1a\n\r\n\r2b", {"1a", "", "2b"}},
    {"line_of_300_is_two_fields",
     long_line + "\r\n4z\r\n",
     {long_line.substr(0, 255), long_line.substr(255), "4z"}},
    {"rest_after_255_skips_leading_blanks", full_field + "   rest\r\n", {full_field, "rest"}},
    {"exactly_255_then_line_end", full_field + "\r\n4z\r\n", {full_field, "4z"}},
    {"exactly_255_then_comma", full_field + ",4z\r\n", {full_field, "4z"}},
    {"quoted_overflow_continues_unquoted",
     "\"" + repeat('q', 300) + "\"\r\n",
     {repeat('q', 255), repeat('q', 45) + "\""}},
    {"ctrl_z_ends_the_data",
     "1a\r\n2b\r\n\x1A"
     "3c\r\n",
     {"1a", "2b"}},
    {"ctrl_z_inside_a_field",
     "1ab\x1A"
     "cd\r\n2e",
     {"1ab"}},
    {"ctrl_z_inside_quotes",
     "\"1ab\x1A"
     "cd\"",
     {"1ab"}},
    {"zero_byte_is_plain", std::string("1a\0b\r\n", 6), {std::string("1a\0b", 4)}},
};

class ReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, Fields) {
    const ReaderCase& c = GetParam();
    auto notes = read_notes(c.file);
    for (size_t k = 1; k <= size_t(note_count); ++k) {
        std::string expected = k <= c.notes.size() ? c.notes[k - 1] : "";
        EXPECT_EQ(notes[k], expected) << "note " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(NotesReader, ReaderTable, testing::ValuesIn(reader_cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(NotesReader, TwentySixLinesFillTheTableAndLaterOnesChangeNothing) {
    for (std::string tail : {"", "27Extra\r\n28More\r\n", "\x1A", "27x,\"y"}) {
        auto notes = read_notes(lines(26) + tail);
        for (int k = 1; k <= 26; ++k) {
            EXPECT_EQ(notes[size_t(k)], std::to_string(k % 8) + "Line " + std::to_string(k));
        }
    }
    NotesReader reader;
    std::string file = lines(26) + "27Extra\r\n";
    for (char c : file) {
        reader.feed(uint8_t(c));
    }
    EXPECT_TRUE(reader.done());
    EXPECT_EQ(reader.fields_read(), 26);
}

TEST(NotesReader, CtrlZBeforeTheTwentySixthLineLeavesTheRestEmpty) {
    auto notes = read_notes(lines(10) + "\x1A" + lines(16));
    EXPECT_EQ(notes[10], "2Line 10");
    for (int k = 11; k <= 26; ++k) {
        EXPECT_EQ(notes[size_t(k)], "");
    }
}

// Reads of any size give the fields of one read of the whole file.
TEST(NotesReader, BufferBoundariesDoNotMatter) {
    std::string file = "  0A\r\n\"1B, b\r\nb\"  ,2C\n\r\n\r3D   \r\n\r\n" + long_line + "\r\n" +
                       "\"" + repeat('q', 260) + "\"\t,x\n\n\n" + lines(26);
    auto whole = read_notes(file);
    for (size_t chunk = 1; chunk <= 130; ++chunk) {
        NotesReader reader;
        for (size_t at = 0; at < file.size() && !reader.done(); at += chunk) {
            auto piece = std::string_view(file).substr(at, chunk);
            reader.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(piece.data()),
                                                 piece.size()));
        }
        reader.finish();
        EXPECT_EQ(reader.notes(), whole) << "chunk " << chunk;
    }
}

struct ColourCase {
    const char* note;
    int colour;
};

TEST(NoteColour, EightPlusTheLeadingNumber) {
    const ColourCase cases[] = {
        {"3Local hard disk", 11},
        {"0Floppy", 8},
        {"7Top", 15},
        {"Local", 8},  // no number
        {"", 8},       // empty note
        {"second floor", 8},
        {" \t\n5Net", 13},  // blanks, tabs and LFs skipped
        {"\r5Net", 8},      // CR is not skipped
        {"+2x", 10},
        {"-3x", 5},
        {"-8x", 0},
        {"8Blink", 16},  // 16..31: blinking
        {"23x", 31},
        {"2.4x", 10},
        {"1.5x", 10},  // 9.5: half to even
        {"0.5x", 8},   // 8.5: half to even
        {"6.5x", 14},  // 14.5
        {"7.5x", 16},  // 15.5
        {".5x", 8},
        {"-.5x", 8},  // 7.5
        {"2.6", 11},
        {"5 3", 13},  // stops at the blank
        {"1e5", 9},   // no exponent
        {"4.", 12},
        {"-", 8},
        {"+.x", 8},
        {"-9x", 8},  // -1: outside 0..31
        {"24x", 8},  // 32: outside 0..31
        {"99999999999999999999999999", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(note_colour(c.note), c.colour) << '"' << c.note << '"';
    }
    EXPECT_EQ(note_colour("-" + repeat('9', 254)), 8);
    EXPECT_EQ(note_colour("0." + repeat('0', 250) + "1"), 8);
}

TEST(NoteText, DropsTheFirstCharacter) {
    EXPECT_EQ(note_text("3Local hard disk"), "Local hard disk");
    EXPECT_EQ(note_text("Local"), "ocal");
    EXPECT_EQ(note_text("second floor"), "econd floor");
    EXPECT_EQ(note_text("3"), "");
    EXPECT_EQ(note_text(""), "");
    EXPECT_EQ(note_text("3Disk   "), "Disk   ");
}

}  // namespace
}  // namespace voltab::report
