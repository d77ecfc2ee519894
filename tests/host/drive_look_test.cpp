// What the built program tells of the drives without the screen: --help's notes file on the
// host, and --list among a hung share and without the notes file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/host_process.h"

namespace voltab::host {
namespace {

using e2e::ProcessResult;

const std::string program = VOLTAB_BINARY_DIR "/voltab";
// Far beyond what any answer takes: reached only by a program that hangs.
const std::string hang_limit = "60";

ProcessResult run_voltab(const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env) {
    std::vector<std::string> argv{"timeout", "-s", "KILL", hang_limit, program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = e2e::inherited_environment(
        {"VOLTAB_PACE", "VOLTAB_DRIVES", "VOLTAB_SOUND", "VOLTAB_DRIVE_TIMEOUT"});
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return e2e::run_process(argv, env);
}

TEST(HelpNotesFile, NamesItsHostPathAndWhetherItExists) {
    e2e::DriveTree with_notes;
    e2e::DriveTree without_notes(false);
    struct Case {
        std::string drives;
        std::string host_line;
    };
    const Case cases[] = {
        {with_notes.drives_setting(),
         "  host path: " + with_notes.util.string() + "/VOLTAB.DAT (exists)\n"},
        {without_notes.drives_setting(),
         "  host path: " + without_notes.util.string() + "/VOLTAB.DAT (missing)\n"},
        // No UTIL directory on C:.
        {"C=" + without_notes.d.string(),
         "  host path: " + without_notes.d.string() +
             "/UTIL/VOLTAB.DAT (cannot be opened: path not found)\n"},
        {"D=" + with_notes.d.string(), "  host path: none, its drive is not mapped\n"},
        {"1=/", "  host path unknown: VOLTAB_DRIVES: \"1\" is not a drive letter"},  // wrong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("VOLTAB_DRIVES=" + c.drives);
        ProcessResult r = run_voltab({"--help"}, {"VOLTAB_DRIVES=" + c.drives});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // A host line too long for 80 columns goes on, indented, on the next.
        std::string unwrapped = r.out;
        for (size_t at; (at = unwrapped.find("\n    ")) != std::string::npos;) {
            unwrapped.replace(at, 5, " ");
        }
        EXPECT_NE(unwrapped.find("Notes file: C:\\UTIL\\VOLTAB.DAT\n" + c.host_line),
                  std::string::npos)
            << r.out;
        for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
            end = r.out.find('\n', at);
            EXPECT_LE(end - at, 79u)
                << "a line wider than 80 columns: " << r.out.substr(at, end - at);
        }
    }
}

class ListDrives : public testing::Test {
  protected:
    e2e::DriveTree drives;
};

TEST_F(ListDrives, EveryMappedDriveWithItsStateSpaceAndNote) {
    ProcessResult r = run_voltab({"--list"}, {"VOLTAB_DRIVES=" + drives.drives_setting()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].rfind("DRIVE  DIRECTORY", 0), 0u) << lines[0];
    const std::string dirs[] = {drives.c.string(), drives.d.string(), drives.f.string()};
    const std::string notes[] = {"Local disk C", "Data disk D", "Files on F"};
    for (int i = 0; i < 3; ++i) {
        const std::string& line = lines[size_t(i) + 1];
        EXPECT_EQ(line.rfind(std::string(1, "CDF"[i]) + ":     " + dirs[i] + "  ready  ", 0), 0u)
            << line;
        EXPECT_TRUE(line.ends_with("  " + notes[i])) << line;
        EXPECT_EQ(line.find(" - "), std::string::npos) << "its space is known: " << line;
    }

    ProcessResult json =
        run_voltab({"--list", "--json"}, {"VOLTAB_DRIVES=" + drives.drives_setting()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("[\n  {\"drive\": \"C:\", \"directory\": \"" + drives.c.string() +
                                 "\", \"ready\": true, \"free_bytes\": ",
                             0),
              0u)
        << json.out;
    EXPECT_NE(json.out.find("\"note\": \"Files on F\"}\n]\n"), std::string::npos) << json.out;
}

TEST_F(ListDrives, AHungShareIsNotReadyAndHoldsNothing) {
    if (std::string why = e2e::FuseShares::unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    e2e::FuseShares shares({"hang"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    const std::string setting = drives.drives_setting() + ";E=" + shares.mount(0).string();
    for (const std::string& format : {std::string("--list"), std::string("--json")}) {
        std::vector<std::string> args{"--list"};
        if (format == "--json") {
            args.push_back("--json");
        }
        SCOPED_TRACE(format);
        ProcessResult r =
            run_voltab(args, {"VOLTAB_DRIVES=" + setting, "VOLTAB_DRIVE_TIMEOUT=0.5"});
        ASSERT_EQ(r.status, 0) << "(137: it hung) " << r.err;
        EXPECT_EQ(r.err, "");
        if (format == "--json") {
            EXPECT_NE(
                r.out.find("{\"drive\": \"E:\", \"directory\": \"" + shares.mount(0).string() +
                           "\", \"ready\": false, \"free_bytes\": null, \"total_bytes\": "
                           "null, \"note\": \"Drive E unused\"}"),
                std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("{\"drive\": \"F:\", \"directory\": \"" + drives.f.string() +
                                 "\", \"ready\": true"),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_NE(r.out.find("\nE:     " + shares.mount(0).string()), std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("  not ready  "), std::string::npos) << r.out;
        }
    }
}

TEST_F(ListDrives, WithoutTheNotesFileTheNotesAreEmptyAndStandardErrorSaysWhy) {
    e2e::DriveTree bare(false);
    ProcessResult r = run_voltab({"--list", "--json"}, {"VOLTAB_DRIVES=" + bare.drives_setting()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "voltab: the notes are empty: C:\\UTIL\\VOLTAB.DAT (" + bare.util.string() +
                         "/VOLTAB.DAT): missing\n");
    EXPECT_NE(r.out.find("\"ready\": true"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"note\": \"\"}"), r.out.find("\"note\": ")) << r.out;
    EXPECT_EQ(r.out.find("\"note\": \"D"), std::string::npos) << r.out;
}

TEST_F(ListDrives, AWrongSettingIsRefusedAsForTheScreen) {
    ProcessResult r = run_voltab(
        {"--list"}, {"VOLTAB_DRIVES=" + drives.drives_setting(), "VOLTAB_DRIVE_TIMEOUT=soon"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("voltab: VOLTAB_DRIVE_TIMEOUT: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace voltab::host
