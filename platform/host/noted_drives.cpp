#include "platform/host/noted_drives.h"

#include "platform/host/notes_advice.h"
#include "report/notes_reader.h"

namespace voltab::host {

DriveNotes read_drive_notes(ScreenlessDos& dos, std::string& empty_notes) {
    const NotesPlace place = dos.read_notes();
    empty_notes.clear();
    if (place.error != 0) {
        empty_notes = "the notes are empty: " + place.dos_path +
                      (place.host_path ? " (" + *place.host_path + ")" : std::string()) + ": " +
                      notes_state(place);
    }
    DriveNotes out;
    // The notes as the file has them (read without the screen's CP437 reading of a UTF-8 file).
    out.utf8 = notes_in_utf8({dos.notes().begin(), dos.notes().end()});
    for (size_t k = 0; k < out.notes.size(); ++k) {
        out.notes[k] = std::string(report::note_text(dos.notes()[k + 1]));
    }
    return out;
}

std::vector<ListedDrive> listed_with_notes(std::vector<doskernel::DriveStatus> statuses,
                                           const DriveNotes& notes) {
    std::vector<ListedDrive> drives;
    for (doskernel::DriveStatus& status : statuses) {
        ListedDrive d;
        d.note = notes.notes[size_t(status.letter - 'A')];
        d.note_in_utf8 = notes.utf8;
        d.status = std::move(status);
        drives.push_back(std::move(d));
    }
    return drives;
}

std::vector<ListedDrive> noted_drives(ScreenlessDos& dos,
                                      std::vector<doskernel::DriveStatus> statuses,
                                      std::string& empty_notes) {
    return listed_with_notes(std::move(statuses), read_drive_notes(dos, empty_notes));
}

}  // namespace voltab::host
