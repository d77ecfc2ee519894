#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/path_field.h"
#include "tests/harness/process.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

// The tool's exit status, its output thrown away.
int run_tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VOLTAB_BINARY_DIR "/voltab-set-data-path"};
    argv.insert(argv.end(), args.begin(), args.end());
    return voltab::harness::run(voltab::harness::Spawn{.argv = argv}).status;
}

int run_tool(const fs::path& binary, const std::string& field) {
    return run_tool({binary.string(), field});
}

// Where the marked field (begin marker, 24 characters, end marker) starts in a binary file.
// The markers also stand alone in the binary as the program's own constants.
size_t block_at(const std::string& data) {
    std::string begin(voltab::app::path_field_begin_marker);
    std::string end(voltab::app::path_field_end_marker);
    for (size_t at = data.find(begin); at != std::string::npos; at = data.find(begin, at + 1)) {
        if (data.compare(at + begin.size() + 24, end.size(), end) == 0) {
            return at;
        }
    }
    return std::string::npos;
}

std::string field_in(const std::string& data) {
    size_t at = block_at(data);
    return at == std::string::npos
               ? ""
               : data.substr(at + voltab::app::path_field_begin_marker.size(), 24);
}

class SetDataPath : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("set-data-path-" + std::to_string(getpid()));
        fs::create_directories(dir);
        binary = dir / "voltab";
        fs::copy_file("/proc/self/exe", binary);
        // This test binary carries the field, as the program does.
        ASSERT_EQ(voltab::app::path_field().size(), 24u);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path binary;
};

TEST_F(SetDataPath, RewritesTheFieldPaddedWithBlanks) {
    EXPECT_EQ(field_in(read_file(binary)), voltab::app::path_field());
    EXPECT_EQ(run_tool(binary, "PATH N:\\SHARED"), 0);
    EXPECT_EQ(field_in(read_file(binary)), "PATH N:\\SHARED          ");
    EXPECT_TRUE((fs::status(binary).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(SetDataPath, RefusalsLeaveTheFileUntouched) {
    fs::path text = dir / "notes.txt";
    write_file(text, "just text\n");
    fs::path no_marker = dir / "true";
    fs::copy_file("/bin/true", no_marker);
    fs::path two_markers = dir / "twice";
    std::string original = read_file(binary);
    size_t at = block_at(original);
    ASSERT_NE(at, std::string::npos);
    write_file(two_markers, original + original.substr(at, 20 + 24 + 20));

    struct Case {
        fs::path file;
        std::string field;
    };
    for (const Case& c :
         {Case{binary, std::string(25, 'X')}, Case{dir / "missing", "PATH C:\\"},
          Case{text, "PATH C:\\"}, Case{no_marker, "PATH C:\\"}, Case{two_markers, "PATH C:\\"}}) {
        std::string before = fs::exists(c.file) ? read_file(c.file) : "";
        EXPECT_EQ(run_tool(c.file, c.field), 2) << c.file;
        EXPECT_EQ(fs::exists(c.file) ? read_file(c.file) : "", before) << c.file;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(SetDataPathCommandLine, HelpIsAnAnswerAndAWrongCallARefusal) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c : {Case{{"--help"}, 0}, Case{{"-h"}, 0}, Case{{}, 2}, Case{{"only-one"}, 2},
                          Case{{"a", "b", "c"}, 2}}) {
        EXPECT_EQ(run_tool(c.args), c.status) << testing::PrintToString(c.args);
    }
}

}  // namespace
