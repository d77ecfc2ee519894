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

TEST(DataFilePath, TheBuiltInFieldIsTheDeliveredOne) {
    EXPECT_EQ(path_field(), "PATH C:\\UTIL            ");
}

}  // namespace
}  // namespace voltab::app
