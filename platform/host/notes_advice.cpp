#include "platform/host/notes_advice.h"

#include "platform/doskernel/dos_errors.h"
#include "report/drive_report.h"

namespace voltab::host {

namespace {

using doskernel::dos_error::file_not_found;

std::string drive_of(const std::string& dos_path) {
    return dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path.substr(0, 2) : "its drive";
}

}  // namespace

std::string notes_state(const NotesPlace& place) {
    switch (place.error) {
        case 0:
            return "exists";
        case file_not_found:
            return "missing";
        default:
            return "cannot be opened: " + report::dos_error_reason(place.error);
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
        report::dos_error_reason(place.error) + " (DOS error " + std::to_string(place.error) + ")";
    if (!place.host_path) {
        const std::string drive = drive_of(place.dos_path);
        return {"the notes file " + place.dos_path + " cannot be opened: drive " + drive +
                    " is not mapped",
                "map " + drive +
                    " in VOLTAB_DRIVES, or name another directory with "
                    "voltab-set-data-path, and copy the template " +
                    templ + " there (man voltab)"};
    }
    return {"the notes file " + place.dos_path + " cannot be opened at " + *place.host_path + ": " +
                failure,
            "make its directory and copy the template " + templ + " into it (man voltab)"};
}

}  // namespace voltab::host
