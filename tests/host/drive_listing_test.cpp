#include "platform/host/drive_listing.h"

#include <gtest/gtest.h>

namespace voltab::host {
namespace {

ListedDrive drive(char letter, std::string directory, bool ready, uint64_t free_bytes,
                  uint64_t total_bytes, std::string note) {
    ListedDrive d;
    d.status.letter = letter;
    d.status.root = std::move(directory);
    d.status.ready = ready;
    d.status.space_known = ready;
    d.status.free_bytes = free_bytes;
    d.status.total_bytes = total_bytes;
    d.note = std::move(note);
    return d;
}

TEST(DriveListing, AlignedColumnsWithTheBytesOnTheRight) {
    std::vector<ListedDrive> drives{
        drive('C', "/", true, 1234567, 987654321012, "Local hard disk"),
        drive('N', "/mnt/nas", false, 0, 0, "Network share"),
        drive('U', "/home/u/.config/voltab", true, 5, 1000, ""),
    };
    EXPECT_EQ(
        list_text(drives),
        "DRIVE  DIRECTORY               STATE           FREE            TOTAL  NOTE\n"
        "C:     /                       ready      1,234,567  987,654,321,012  Local hard disk\n"
        "N:     /mnt/nas                not ready          -                -  Network share\n"
        "U:     /home/u/.config/voltab  ready              5            1,000\n");
}

TEST(DriveListing, ASpaceThatDidNotComeIsUnknownEvenOnAReadyDrive) {
    ListedDrive d = drive('D', "/d", true, 7, 9, "x");
    d.status.space_known = false;
    const std::string text = list_text({d});
    EXPECT_NE(text.find("D:     /d         ready     -      -  x\n"), std::string::npos) << text;
    EXPECT_NE(list_json({d}).find("\"ready\": true, \"free_bytes\": null, \"total_bytes\": null"),
              std::string::npos);
}

// A note in the PC's character set shows as on the screen, in UTF-8, with no control byte
// reaching the terminal; a directory's control bytes show as \xNN.
TEST(DriveListing, NothingReachesTheTerminalAsAControl) {
    const std::string text =
        list_text({drive('C', "/a\x1b[2Jb\nc", true, 1, 1, "Caf\x82 \x1b[31m\x01")});
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("/a\\x1B[2Jb\\x0Ac"), std::string::npos) << text;
    EXPECT_NE(text.find("Caf\xc3\xa9 \xe2\x86\x90[31m\xe2\x98\xba"), std::string::npos) << text;
}

// A note as its user wrote it, whichever way: from a UTF-8 file (a Linux editor's) as it is,
// from a CP437 one (written for DOS) as the screen shows it, a control never as itself.
TEST(DriveListing, ANoteAsItsUserWroteIt) {
    struct Case {
        std::string note;
        bool utf8;
        std::string shown;
    };
    const Case cases[] = {
        {"Caf\xc3\xa9 \xe2\x82\xac", true, "Caf\xc3\xa9 \xe2\x82\xac"},  // the euro sign too
        {"\xf0\x9f\x98\x80 x", true, "\xf0\x9f\x98\x80 x"},
        {"\xc2\x85", true, "\xe2\x94\xac\xc3\xa0"},    // a C1 control: two CP437 glyphs
        {"\t\x7f", true, "\xe2\x97\x8b\xe2\x8c\x82"},  // controls as their glyphs
        {"\xc3", true, "\xe2\x94\x9c"},  // the first half of a character the field cut
        {"Caf\x82", false, "Caf\xc3\xa9"},
        // CP437 box lines whose bytes happen to be a UTF-8 sequence (U+0133) stay box lines.
        {"\xc4\xb3", false, "\xe2\x94\x80\xe2\x94\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<ListedDrive> drives{drive('C', "/", true, 1, 1, c.note)};
        drives[0].note_in_utf8 = c.utf8;
        const std::string text = list_text(drives);
        EXPECT_EQ(text.substr(text.rfind("  ") + 2), c.shown + "\n") << text;
        EXPECT_NE(list_json(drives).find("\"note\": \"" + c.shown + "\""), std::string::npos)
            << list_json(drives);
    }
}

// A notes file is UTF-8 where its notes are, together: beyond ASCII, and every byte part of a
// character (one that a note's length cut in two as well).
TEST(DriveListing, TheNotesAreUtf8WhereAllOfThemAre) {
    EXPECT_TRUE(notes_in_utf8({"Local", "Caf\xc3\xa9", ""}));
    EXPECT_TRUE(notes_in_utf8({"Caf\xc3", "\xa9 x"}));
    EXPECT_FALSE(notes_in_utf8({"Local", "Disk"}));  // ASCII: either way
    EXPECT_FALSE(notes_in_utf8({"Caf\xc3\xa9", "Caf\x82"}));
    EXPECT_FALSE(notes_in_utf8({"\xc4\xc4\xc4\xbf"}));  // CP437 box lines
}

// Host directories are bytes: UTF-8 stays, anything else (and the C1 controls, which some
// terminals obey) is shown as \xNN; in JSON, which holds only text, each such byte as the
// escape of U+DC80..U+DCFF (PEP 383's surrogateescape: the path comes back byte for byte), and
// the C1 controls escaped.
TEST(DriveListing, ADirectoryThatIsNotUtf8) {
    struct Case {
        std::string directory;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"/srv/caf\xc3\xa9", "/srv/caf\xc3\xa9", "/srv/caf\xc3\xa9"},
        {"/srv/caf\xe9", "/srv/caf\\xE9", "/srv/caf\\uDCE9"},
        {"/srv/\x9b"
         "2J",
         "/srv/\\x9B2J", "/srv/\\uDC9B2J"},
        {"/srv/\xc2\x9b"
         "2J",
         "/srv/\\xC2\\x9B2J", "/srv/\\u009B2J"},
        {"/srv/\xc3", "/srv/\\xC3", "/srv/\\uDCC3"},                                  // cut short
        {"/srv/\xe0\x80\xaf", "/srv/\\xE0\\x80\\xAF", "/srv/\\uDCE0\\uDC80\\uDCAF"},  // overlong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<ListedDrive> drives{drive('C', c.directory, true, 1, 1, "")};
        EXPECT_NE(list_text(drives).find("C:     " + c.text + "  ready"), std::string::npos)
            << list_text(drives);
        EXPECT_NE(list_json(drives).find("\"directory\": \"" + c.json + "\""), std::string::npos)
            << list_json(drives);
    }
}

TEST(DriveListing, JsonForScripts) {
    EXPECT_EQ(list_json({}), "[]\n");
    EXPECT_EQ(list_json({drive('C', "/srv/\"c\"\\d\te", true, 10, 20, "Caf\x82"),
                         drive('N', "/mnt/\x01", false, 0, 0, "")}),
              "[\n"
              "  {\"drive\": \"C:\", \"directory\": \"/srv/\\\"c\\\"\\\\d\\te\", \"ready\": true, "
              "\"free_bytes\": 10, \"total_bytes\": 20, \"note\": \"Caf\xc3\xa9\"},\n"
              "  {\"drive\": \"N:\", \"directory\": \"/mnt/\\u0001\", \"ready\": false, "
              "\"free_bytes\": null, \"total_bytes\": null, \"note\": \"\"}\n"
              "]\n");
}

}  // namespace
}  // namespace voltab::host
