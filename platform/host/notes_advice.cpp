#include "platform/host/notes_advice.h"

#include <cstring>

#include "platform/dosbase/dos_errors.h"
#include "report/drive_report.h"

namespace voltab::host {

namespace {

using dosbase::dos_error::fail_on_int24;
using dosbase::dos_error::file_not_found;

constexpr uint16_t drive_not_ready = 21;

// "drive U:", or the current drive's words for a path without a letter.
std::string drive_of(const std::string& dos_path) {
    return dos_path.size() >= 2 && dos_path[1] == ':' ? "drive " + dos_path.substr(0, 2)
                                                      : std::string("the current drive");
}

// A drive that faulted: its directory is gone, its share does not answer, or it is broken.
std::string failure_words(const NotesPlace& place) {
    if (place.error == fail_on_int24 || place.error == drive_not_ready) {
        const dosbase::ExtendedError e = dosbase::extended_error_of(fail_on_int24, place.fault);
        if (place.fault == 0) {  // nothing more is known
            return drive_of(place.dos_path) +
                   " is not ready (its directory is missing or does not answer)";
        }
        if (e.error_class == dosbase::error_class::not_found) {
            return drive_of(place.dos_path) + " is not ready (its directory is missing)";
        }
        if (e.error_class == dosbase::error_class::temporary) {
            return drive_of(place.dos_path) +
                   " does not answer (a share out of reach: " + std::strerror(place.fault) + ")";
        }
        return drive_of(place.dos_path) + " failed (" + std::strerror(place.fault) + ")";
    }
    return report::dos_error_reason(place.error);
}

// The share behind the drive does not answer now: nothing to make, something to look at.
bool out_of_reach(const NotesPlace& place) {
    return place.error == fail_on_int24 && place.fault != 0 &&
           dosbase::extended_error_of(fail_on_int24, place.fault).error_class ==
               dosbase::error_class::temporary;
}

}  // namespace

std::string notes_state(const NotesPlace& place) {
    switch (place.error) {
        case 0:
            return "exists";
        case file_not_found:
            return "missing";
        default:
            return "cannot be opened: " + failure_words(place);
    }
}

std::vector<std::string> notes_advice(const NotesPlace& place, std::string_view template_path) {
    const std::string templ(template_path);
    if (place.error == 0) {
        return {};
    }
    if (place.error == file_not_found && place.host_path) {
        return {"no notes file at " + *place.host_path + " (" + place.dos_path +
                "): start one from the template " + templ + " (man voltab)"};
    }
    const std::string failure =
        failure_words(place) + " (DOS error " + std::to_string(place.error) + ")";
    if (!place.host_path) {
        const std::string drive = drive_of(place.dos_path);
        return {
            "the notes file " + place.dos_path + " cannot be opened: " + drive + " is not mapped",
            "map " + drive.substr(drive.find(' ') + 1) +
                " in VOLTAB_DRIVES, or name another directory with "
                "voltab-set-data-path, and copy the template " +
                templ + " there (man voltab)"};
    }
    if (out_of_reach(place)) {
        return {"the notes file " + place.dos_path + " cannot be read at " + *place.host_path +
                    ": " + failure,
                "the notes shown were those last read; check the share's server and network, or "
                "raise VOLTAB_DRIVE_TIMEOUT for a slow link (man voltab)"};
    }
    return {"the notes file " + place.dos_path + " cannot be opened at " + *place.host_path + ": " +
                failure,
            "make its directory and copy the template " + templ + " into it (man voltab)"};
}

}  // namespace voltab::host
