#include "app/path_field.h"

#include <gtest/gtest.h>

namespace voltab::app {
namespace {

TEST(DataFilePath, BuiltFromCharactersSixToTwentyFourUpToTheFirstBlank) {
    struct Case {
        const char* field;
        const char* path;
    };
    const Case cases[] = {
        {"PATH C:\\UTIL            ", "C:\\UTIL\\VOLTAB.DAT"},            // as delivered
        {"PATH                    ", "\\VOLTAB.DAT"},                     // empty directory
        {"PATH ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS\\VOLTAB.DAT"},  // 19 non-blank
        {"PATH C:\\MY DIR          ", "C:\\MY\\VOLTAB.DAT"},              // cut at the blank
        {"PATH C:\\                ", "C:\\\\VOLTAB.DAT"},                // trailing backslash
        {"xy!z?n:\\net             ", "n:\\net\\VOLTAB.DAT"},             // label not examined
    };
    for (const Case& c : cases) {
        ASSERT_EQ(std::string(c.field).size(), 24u) << c.field;
        EXPECT_EQ(build_data_file_path(c.field), c.path) << c.field;
    }
    EXPECT_EQ(build_data_file_path("PATH ABCDEFGHIJKLMNOPQRS").size(), 30u);
}

// The field in this binary is the one the build was configured with (VOLTAB_PATH_FIELD,
// "PATH C:\UTIL" as delivered), padded with blanks to 24 characters.
TEST(DataFilePath, TheBuiltInFieldIsTheConfiguredOne) {
    const std::string configured = VOLTAB_CONFIGURED_PATH_FIELD;
    ASSERT_LE(configured.size(), 24u);
    EXPECT_EQ(path_field(), configured + std::string(24 - configured.size(), ' '));
}

}  // namespace
}  // namespace voltab::app
