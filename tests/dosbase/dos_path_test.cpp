#include "platform/dosbase/dos_path.h"

#include <gtest/gtest.h>

namespace voltab::dosbase {
namespace {

struct NormalCase {
    const char* text;
    dosbase::DosPath current;
    std::optional<uint8_t> drive;
    std::optional<std::string> result;  // the DOS string, nothing = refused
};

TEST(DosPath, NormalisesAgainstTheCurrentDirectory) {
    const dosbase::DosPath util{"UTIL"};
    const dosbase::DosPath deep{"A", "B"};
    const NormalCase cases[] = {
        {"", util, std::nullopt, "UTIL"},
        {"C:", util, 2, "UTIL"},
        {"c:\\", util, 2, ""},
        {"\\", util, std::nullopt, ""},
        {"sub", util, std::nullopt, "UTIL\\SUB"},
        {"D:sub\\x", util, 3, "UTIL\\SUB\\X"},
        {"\\Data\\Notes.txt", util, std::nullopt, "DATA\\NOTES.TXT"},
        {"C:/unix/style", util, 2, "UNIX\\STYLE"},
        {".", deep, std::nullopt, "A\\B"},
        {"..", deep, std::nullopt, "A"},
        {"..\\..\\..\\..", deep, std::nullopt, ""},  // stays at the root
        {"\\..\\X", deep, std::nullopt, "X"},
        {".\\.\\C\\.", deep, std::nullopt, "A\\B\\C"},
        {"C:\\\\VOLTAB.DAT", util, 2, "VOLTAB.DAT"},  // doubled backslash of "C:\" + "\X"
        {"A\\\\B\\", {}, std::nullopt, "A\\B"},
        {"z:\\x", util, 25, "X"},
        {"*.DAT", util, std::nullopt, std::nullopt},
        {"A?", util, std::nullopt, std::nullopt},
        {"A|B", util, std::nullopt, std::nullopt},
        {"A\"B", util, std::nullopt, std::nullopt},
        {"...", util, std::nullopt, std::nullopt},
        {"A\x01", util, std::nullopt, std::nullopt},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<dosbase::DrivePrefix> prefix = dosbase::split_drive(c.text);
        ASSERT_TRUE(prefix);
        EXPECT_EQ(prefix->drive, c.drive);
        std::optional<dosbase::DosPath> path = dosbase::normalize_dos_path(prefix->rest, c.current);
        ASSERT_EQ(path.has_value(), c.result.has_value());
        if (path) {
            EXPECT_EQ(dosbase::dos_string(*path), *c.result);
        }
    }
}

TEST(DosPath, RefusesWhatIsNoDriveLetter) {
    for (const char* text : {"1:\\X", "CC:\\X", ":X", "\\A:B", "[:"}) {
        EXPECT_FALSE(dosbase::split_drive(text)) << text;
    }
}

TEST(DosPath, KeepsTheCallersSpellingForTheHostLookup) {
    std::optional<dosbase::DosPath> path = dosbase::normalize_dos_path("Mixed\\case", {});
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (dosbase::DosPath{"Mixed", "case"}));
    EXPECT_EQ(dosbase::dos_string(*path), "MIXED\\CASE");
}

TEST(DosPath, RefusesPathsLongerThanDosTakes) {
    dosbase::DosPath current(20, "ABCDEF");  // 139 characters as a DOS string
    EXPECT_FALSE(dosbase::normalize_dos_path("", current));
    EXPECT_TRUE(dosbase::normalize_dos_path("\\SHORT", current));
}

TEST(DosPath, ExpressibleNames) {
    for (const char* name : {"UTIL", "src", "a.b.c", "with space", "x+y"}) {
        EXPECT_TRUE(dosbase::dos_expressible_name(name)) << name;
    }
    for (const char* name : {"", "caf\xc3\xa9", "a?b", "a:b", "tab\t", "..", "a|b"}) {
        EXPECT_FALSE(dosbase::dos_expressible_name(name)) << name;
    }
}

}  // namespace
}  // namespace voltab::dosbase
