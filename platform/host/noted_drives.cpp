#include "platform/host/noted_drives.h"

#include "platform/host/notes_advice.h"
#include "report/notes_reader.h"

namespace voltab::host {

std::vector<ListedDrive> noted_drives(ScreenlessDos& dos,
                                      std::vector<doskernel::DriveStatus> statuses,
                                      std::string& empty_notes) {
    const NotesPlace place = dos.read_notes();
    empty_notes.clear();
    if (place.error != 0) {
        empty_notes = "the notes are empty: " + place.dos_path +
                      (place.host_path ? " (" + *place.host_path + ")" : std::string()) + ": " +
                      notes_state(place);
    }
    // The notes as the file has them (read without the screen's CP437 reading of a UTF-8 file).
    const bool utf8 = notes_in_utf8({dos.notes().begin(), dos.notes().end()});
    std::vector<ListedDrive> drives;
    for (doskernel::DriveStatus& status : statuses) {
        ListedDrive d;
        d.note = std::string(report::note_text(dos.notes()[size_t(status.letter - 'A' + 1)]));
        d.note_in_utf8 = utf8;
        d.status = std::move(status);
        drives.push_back(std::move(d));
    }
    return drives;
}

}  // namespace voltab::host
