// What --watch makes of a round: each drive's mark, whether it changed, the bar's line, the
// JSON object, and a drive that is not ready in words.
#include "platform/host/drive_marks.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/host/watch_output.h"

namespace voltab::host {
namespace {

// The one ready flag also fills answered and space_known, so a drive made with ready false is one
// that gave no answer at all. A test that needs another mix, such as ready with its space unknown,
// sets the fields on the result.
doskernel::DriveStatus status(char letter, std::string directory, bool ready, uint64_t free_bytes,
                              uint64_t total_bytes) {
    doskernel::DriveStatus s;
    s.letter = letter;
    s.root = std::move(directory);
    s.ready = ready;
    s.answered = ready;
    s.space_known = ready;
    s.free_bytes = free_bytes;
    s.total_bytes = total_bytes;
    return s;
}

TEST(DriveMarks, FreeSpaceInWholePercentRoundedDown) {
    struct Case {
        uint64_t free;
        uint64_t total;
        std::optional<int> percent;
    };
    // Three quarters of 2^62, times 100, wraps in 64 bits to 12 * 2^60, which would come out as 3
    // percent and not 75.
    constexpr uint64_t big = uint64_t(1) << 62;  // beyond what free * 100 holds in 64 bits
    // 9 of 1000 is 0.9 percent and gives 0; 999 of 1000 stays at 99, so a drive with anything used
    // does not show as 100. More free than total is held at 100, and a total of 0 has no
    // percentage. big - 1 must give 99: as a double it would round up to big and give 100.
    for (const Case& c : {Case{0, 1000, 0}, Case{9, 1000, 0}, Case{10, 1000, 1},
                          Case{629, 1000, 62}, Case{999, 1000, 99}, Case{1000, 1000, 100},
                          Case{1001, 1000, 100}, Case{5, 0, std::nullopt}, Case{0, 0, std::nullopt},
                          Case{big / 4 * 3, big, 75}, Case{big - 1, big, 99}}) {
        SCOPED_TRACE(std::to_string(c.free) + " of " + std::to_string(c.total));
        EXPECT_EQ(free_percent(c.free, c.total), c.percent);
    }
}

// A round is printed where a mark differs from the last one printed: a drive ready or not, its
// free space across a whole percent, a drive come, gone or on another directory. A change
// within the percent is none.
TEST(DriveMarks, WhatCountsAsAChange) {
    // C: starts at the very bottom of 62 percent, so 6299 is still 62 while a loss of one byte,
    // 6199, is already 61.
    const std::vector<doskernel::DriveStatus> before{status('C', "/", true, 6200, 10000),
                                                     status('N', "/mnt/nas", true, 10, 100)};
    struct Case {
        const char* what;
        std::vector<doskernel::DriveStatus> after;
        bool changed;
    };
    const Case cases[] = {
        {"the same", before, false},
        {"free space within the percent",
         {status('C', "/", true, 6299, 10000), status('N', "/mnt/nas", true, 10, 100)},
         false},
        {"free space across a percent",
         {status('C', "/", true, 6199, 10000), status('N', "/mnt/nas", true, 10, 100)},
         true},
        {"a drive not ready", {before[0], status('N', "/mnt/nas", false, 0, 0)}, true},
        {"its space not come",
         {before[0],
          [] {
              // The drive stays ready and only its space is unknown, so the change has to come
              // from the percentage: 10 before, none after.
              doskernel::DriveStatus s = status('N', "/mnt/nas", true, 0, 0);
              s.space_known = false;
              return s;
          }()},
         true},
        {"a drive gone", {before[0]}, true},
        {"another directory", {before[0], status('N', "/mnt/other", true, 10, 100)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lists are compared whole, so a missing drive differs by length. /mnt/other has the
        // same letter, readiness and 10 percent as /mnt/nas, so the mark has to carry the
        // directory for that case to differ.
        EXPECT_EQ(drive_marks(before) != drive_marks(c.after), c.changed);
    }
}

TEST(DriveMarks, TheBarsLine) {
    // P: and U: reach "ok" by different ways: P: has no known space, U: has a known total of 0,
    // for which there is no percentage.
    doskernel::DriveStatus no_space = status('P', "/p", true, 0, 0);
    no_space.space_known = false;
    EXPECT_EQ(
        bar_line(drive_marks({status('C', "/", true, 629, 1000), no_space,
                              status('Q', "/q", false, 0, 0), status('U', "/u", true, 0, 0)})),
        "C:62% P:ok Q:DOWN U:ok");
    EXPECT_EQ(bar_line({}), "");
}

TEST(DriveMarks, WhyADriveIsNotReady) {
    // This drive has not answered either, so unmounted must be looked at before the missing
    // answer, or the line would blame the time limit.
    doskernel::DriveStatus away = status('Q', "/mnt/q", false, 0, 0);
    away.unmounted = true;
    doskernel::DriveStatus hung = status('N', "/mnt/nas", false, 0, 0);
    // An answer that came with a fault is told by the system's text for that errno. The escape
    // byte in the directory must come out as \x1B, since the line may go to a terminal.
    doskernel::DriveStatus broken = status('E', "/mnt/e\x1b", false, 0, 0);
    broken.answered = true;
    broken.fault = EIO;
    // The time limit is passed in as ready text and shows only where no answer came; the other two
    // lines leave it out.
    EXPECT_EQ(not_ready_line(away, "2 s"), "Q: /mnt/q: not ready: not mounted");
    EXPECT_EQ(not_ready_line(hung, "1.5 s"), "N: /mnt/nas: not ready: no answer within 1.5 s");
    EXPECT_EQ(not_ready_line(broken, "2 s"), "E: /mnt/e\\x1B: not ready: Input/output error");
}

TEST(WatchOutput, TheLineAndTheObject) {
    ListedDrive c;
    c.status = status('C', "/", true, 629, 1000);
    c.note = "Local \"disk\"";
    ListedDrive n;
    n.status = status('N', "/mnt/nas", false, 0, 0);
    EXPECT_EQ(watch_line(drive_marks({c.status, n.status})), "C:62% N:DOWN\n");
    // One drive that is not ready makes the class "down" for the whole object. The tooltip has a
    // line for each drive, joined by an escaped \n, so the object itself still takes one line.
    // Space that is not known is null here, not 0.
    EXPECT_EQ(watch_json({c, n}, drive_marks({c.status, n.status}), {"/mnt/z1"}, "2 s"),
              "{\"text\": \"C:62% N:DOWN\", \"class\": \"down\", \"tooltip\": \"C: /: 62% "
              "free\\nN: /mnt/nas: not ready: no answer within 2 s\", \"drives\": [{\"drive\": "
              "\"C:\", \"directory\": \"/\", \"ready\": true, \"free_bytes\": 629, "
              "\"total_bytes\": 1000, \"note\": \"Local \\\"disk\\\"\"}, {\"drive\": \"N:\", "
              "\"directory\": \"/mnt/nas\", \"ready\": false, \"free_bytes\": null, "
              "\"total_bytes\": null, \"note\": \"\"}], \"unlettered\": [\"/mnt/z1\"]}\n");
    // With each drive ready the class is "ok", and the unlettered list is still there, empty, so a
    // script can read the key without testing for it.
    const std::string ready = watch_json({c}, drive_marks({c.status}), {}, "2 s");
    EXPECT_NE(ready.find("\"class\": \"ok\""), std::string::npos) << ready;
    EXPECT_NE(ready.find("\"unlettered\": []}\n"), std::string::npos) << ready;
    // find gives the first newline, so its being the last byte proves there is no other.
    EXPECT_EQ(ready.find('\n'), ready.size() - 1) << "one line";
}

}  // namespace
}  // namespace voltab::host
