// `voltab --check` as a script runs it, without a terminal: ready drives say nothing (0), a
// hung and a broken share one line each within one deadline (1), a letter that is not mapped
// a usage error (2), a hung share beside the drives named costs them nothing, and --json is
// --list --json's array of the drives named.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/host_process.h"

namespace voltab::e2e {
namespace {

using namespace std::chrono_literals;

// Long enough beside the margin that a run which waits it out twice is past the bound.
constexpr auto deadline = 3s;
// A deadline a run that asks the hung share could not hide in its bound.
constexpr auto long_deadline = 10s;

// The deadline as VOLTAB_DRIVE_TIMEOUT takes it: whole seconds.
std::string seconds(std::chrono::seconds d) {
    return std::to_string(d.count());
}

ProcessResult check(const std::vector<std::string>& args, const std::string& drives,
                    std::chrono::seconds timeout = deadline) {
    std::vector<std::string> argv{program_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = inherited_environment(
        {"VOLTAB_DRIVES", "VOLTAB_DRIVE_TIMEOUT", "VOLTAB_PACE", "VOLTAB_SOUND"});
    env.push_back("VOLTAB_DRIVES=" + drives);
    env.push_back("VOLTAB_DRIVE_TIMEOUT=" + seconds(timeout));
    return run_process(argv, env);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST(CheckCommand, ReadyDrivesSayNothing) {
    DriveTree drives;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check"}, {"--check", "c:", "D", "f"}}) {
        const ProcessResult t = check(args, drives.drives_setting());
        EXPECT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(t.err, "");
    }
}

TEST(CheckCommand, ALetterThatIsNotMappedIsAUsageError) {
    DriveTree drives;
    const ProcessResult t = check({"--check", "C", "Q:"}, drives.drives_setting());
    EXPECT_EQ(t.status, 2);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.err, "voltab: Q: is not a mapped drive (the mapped drives: C: D: F:)\n");
}

// Among a share that hangs, one that fails with EIO and a healthy one (mounted once, beside
// the other tests' shares): every drive, or those named, one line each for the two within one
// deadline; the healthy drives named alone at once, the hung share beside them asked nothing;
// and --json, --list --json's objects of the drives named (in their letters' order), beside
// the status and the line of the drive that is not ready.
using CheckShares = WithFuseShares;

TEST_F(CheckShares, AHungABrokenAndAHealthyShare) {
    DriveTree drives;
    FuseShares shares({"hang", "eio", "ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    auto mount = [&](size_t i) { return shares.mount(i).string(); };
    const std::string setting =
        "C=" + drives.c.string() + ";D=" + mount(0) + ";E=" + mount(1) + ";F=" + mount(2);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check"}, {"--check", "E", "D", "F"}}) {
        SCOPED_TRACE(args.size() == 1 ? "every drive" : "E, D and F");
        const ProcessResult t = check(args, setting);
        EXPECT_EQ(t.status, 1) << t.err;
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(lines_of(t.err),
                  (std::vector<std::string>{
                      "voltab: D: " + mount(0) + ": not ready: no answer within " +
                          seconds(deadline) + " s",
                      "voltab: E: " + mount(1) + ": not ready: Input/output error"}));
        EXPECT_LT(t.ms, ms_of(deadline + margin));
    }

    // Asking the hung share would cost the whole long deadline.
    const ProcessResult beside = check({"--check", "C", "F"}, setting, long_deadline);
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.err, "");
    EXPECT_LT(beside.ms, ms_of(long_deadline / 4)) << "the hung share was asked";

    const ProcessResult listed = check({"--list", "--json"}, setting);
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> list = lines_of(listed.out);
    ASSERT_EQ(list.size(), 6u) << listed.out;  // [, C: D: E: F:, ]
    auto object = [](std::string line) {
        return line.substr(2, line.find('}') - 1);  // the indent and any comma after it gone
    };
    const ProcessResult json = check({"--check", "--json", "F", "D"}, setting);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(lines_of(json.err).size(), 1u) << json.err;
    const std::vector<std::string> out = lines_of(json.out);
    ASSERT_EQ(out.size(), 4u) << json.out;
    EXPECT_EQ(out[0], "[");
    EXPECT_EQ(object(out[1]), object(list[2])) << "D:";
    EXPECT_EQ(object(out[2]), object(list[4])) << "F:";
    EXPECT_EQ(out[3], "]");
}

}  // namespace
}  // namespace voltab::e2e
