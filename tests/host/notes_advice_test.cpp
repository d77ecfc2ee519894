#include "platform/host/notes_advice.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace voltab::host {
namespace {

constexpr std::string_view templ = "/usr/share/doc/voltab/examples/c/UTIL/VOLTAB.DAT";

TEST(NotesAdvice, SaysWhereItLookedAndWhatToDo) {
    struct Case {
        NotesPlace place;
        std::string state;
        std::vector<std::string> lines;
    };
    const std::string home = "/home/u/.config/voltab/VOLTAB.DAT";
    const Case cases[] = {
        {{"U:\\VOLTAB.DAT", home, 0}, "exists", {}},
        {{"U:\\VOLTAB.DAT", home, 2},
         "missing",
         {"no notes file at " + home + " (U:\\VOLTAB.DAT): start one from the template " +
          std::string(templ) + " (man voltab)"}},
        // The drive's directory is not there: the drive is not ready.
        {{"U:\\VOLTAB.DAT", home, 83},
         "cannot be opened: drive U: is not ready (its directory is missing or does not answer)",
         {"the notes file U:\\VOLTAB.DAT cannot be opened at " + home +
              ": drive U: is not ready (its directory is missing or does not answer) (DOS "
              "error 83)",
          "make its directory and copy the template " + std::string(templ) +
              " into it (man voltab)"}},
        // What the drive's fault was tells which.
        {{"U:\\VOLTAB.DAT", home, 83, ENOENT},
         "cannot be opened: drive U: is not ready (its directory is missing)",
         {"the notes file U:\\VOLTAB.DAT cannot be opened at " + home +
              ": drive U: is not ready (its directory is missing) (DOS error 83)",
          "make its directory and copy the template " + std::string(templ) +
              " into it (man voltab)"}},
        {{"N:\\VOLTAB.DAT", "/mnt/nas/VOLTAB.DAT", 83, ETIMEDOUT},
         "cannot be opened: drive N: does not answer (a share out of reach: Connection timed "
         "out)",
         {"the notes file N:\\VOLTAB.DAT cannot be read at /mnt/nas/VOLTAB.DAT: drive N: does "
          "not answer (a share out of reach: Connection timed out) (DOS error 83)",
          "the notes shown were those last read; check the share's server and network, or "
          "raise VOLTAB_DRIVE_TIMEOUT for a slow link (man voltab)"}},
        {{"N:\\VOLTAB.DAT", "/mnt/nas/VOLTAB.DAT", 83, EIO},
         "cannot be opened: drive N: failed (Input/output error)",
         {"the notes file N:\\VOLTAB.DAT cannot be opened at /mnt/nas/VOLTAB.DAT: drive N: "
          "failed (Input/output error) (DOS error 83)",
          "make its directory and copy the template " + std::string(templ) +
              " into it (man voltab)"}},
        {{"C:\\UTIL\\VOLTAB.DAT", "/UTIL/VOLTAB.DAT", 3},
         "cannot be opened: path not found",
         {"the notes file C:\\UTIL\\VOLTAB.DAT cannot be opened at /UTIL/VOLTAB.DAT: path not "
          "found (DOS error 3)",
          "make its directory and copy the template " + std::string(templ) +
              " into it (man voltab)"}},
        {{"N:\\SHARED\\VOLTAB.DAT", std::nullopt, 3},
         "cannot be opened: path not found",
         {"the notes file N:\\SHARED\\VOLTAB.DAT cannot be opened: drive N: is not mapped",
          "map N: in VOLTAB_DRIVES, or name another directory with voltab-set-data-path, and "
          "copy the template " +
              std::string(templ) + " there (man voltab)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.dos_path + " error " + std::to_string(c.place.error));
        EXPECT_EQ(notes_state(c.place), c.state);
        EXPECT_EQ(notes_advice(c.place, templ), c.lines);
    }
}

}  // namespace
}  // namespace voltab::host
