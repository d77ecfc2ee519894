#include "platform/host/drive_setting.h"

#include <gtest/gtest.h>

namespace voltab::host {
namespace {

using doskernel::DriveMapping;

TEST(DrivesSetting, AcceptsLettersAndDirectories) {
    struct Case {
        const char* text;
        std::vector<DriveMapping> drives;
    };
    const Case cases[] = {
        {"C=/srv/c;N=/mnt/nas", {{'C', "/srv/c"}, {'N', "/mnt/nas"}}},
        {"c=/srv/c", {{'C', "/srv/c"}}},
        {"C=/srv/c/;", {{'C', "/srv/c"}}},
        {"C=relative/dir", {{'C', "/home/user/relative/dir"}}},
        {"D=../up;E=.", {{'D', "/home/up"}, {'E', "/home/user"}}},
        {"Z=/a b/c=d", {{'Z', "/a b/c=d"}}},
        {"C=/", {{'C', "/"}}},
        {"C=///srv//c//", {{'C', "/srv/c"}}},
        {"C=///", {{'C', "/"}}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto drives = parse_drives_setting(c.text, "/home/user", error);
        ASSERT_TRUE(drives) << c.text << ": " << error;
        EXPECT_EQ(*drives, c.drives) << c.text;
    }
}

TEST(DrivesSetting, RefusesWithOneLineNamingTheVariable) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"1=/srv", "\"1\" is not a drive letter"},
        {"CD=/srv", "\"CD\" is not a drive letter"},
        {"=/srv", "\"\" is not a drive letter"},
        {"C=/a;c=/b", "drive C is given twice"},
        {"C=", "drive C has an empty directory"},
        {"C/srv", "has no '='"},
        {"", "no drive given"},
        {";;", "no drive given"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_drives_setting(c.text, "/home/user", error)) << c.text;
        EXPECT_EQ(error.rfind("VOLTAB_DRIVES: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("LETTER=DIRECTORY"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(DriveTimeout, PositiveSecondsWithFractions) {
    struct Case {
        const char* text;
        std::optional<int64_t> ms;
    };
    const Case cases[] = {
        {"2", 2000}, {"0.5", 500},  {".25", 250}, {"3.", 3000},  {"0.0001", 1}, {"86400", 86400000},
        {"0", {}},   {"0.0", {}},   {"-1", {}},   {"1e3", {}},   {"", {}},      {".", {}},
        {"abc", {}}, {"1.2.3", {}}, {" 2", {}},   {"86401", {}}, {"inf", {}},   {"+2", {}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto ms = parse_drive_timeout(c.text, error);
        ASSERT_EQ(ms.has_value(), c.ms.has_value()) << c.text;
        if (ms) {
            EXPECT_EQ(ms->count(), *c.ms) << c.text;
        } else {
            EXPECT_EQ(error.rfind("VOLTAB_DRIVE_TIMEOUT: ", 0), 0u) << error;
            EXPECT_NE(error.find("positive number of seconds"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace voltab::host
