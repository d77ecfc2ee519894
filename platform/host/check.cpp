/*
 * Turns the readiness of drives into an exit status, with a line on standard error for each drive
 * that is not ready and optional JSON. The look at the drives comes first and its failure status
 * is passed straight on; then the letters are checked against the mapped drives, the statuses
 * asked, and the outcome handed to end_look.
 */
#include "platform/host/check.h"

#include "platform/host/drive_listing.h"
#include "platform/host/drive_marks.h"
#include "platform/host/drives_look.h"
#include "platform/host/exit_status.h"
#include "platform/host/noted_drives.h"
#include "platform/host/screenless_dos.h"
#include "platform/host/seconds.h"
#include "platform/host/usage.h"

namespace voltab::host {

namespace {

// "C: D: U:", the mapped letters.
std::string mapped_letters(const doskernel::DosKernel& kernel) {
    std::string out;
    for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
        if (kernel.mapped(i)) {
            out += (out.empty() ? "" : " ") + std::string(1, char('A' + i)) + ":";
        }
    }
    return out.empty() ? "none" : out;
}

int check_answer(DrivesLook& look, const std::vector<char>& letters, bool json) {
    ScreenlessDos& dos = *look.dos;
    doskernel::DosKernel& kernel = dos.kernel();
    std::vector<uint8_t> named;
    for (char letter : letters) {
        // The index is right just for 'A'..'Z', so 'D' gives 3; the caller must have upper-cased
        // the letters, as drive_letter_argument does.
        const uint8_t drive = uint8_t(letter - 'A');
        if (!kernel.mapped(drive)) {
            // One unmapped letter ends the check before any status is asked, even when the letters
            // ahead of it were good.
            say(std::string(1, letter) +
                ": is not a mapped drive (the mapped drives: " + mapped_letters(kernel) + ")");
            return exit_invalid;
        }
        named.push_back(drive);
    }
    std::vector<doskernel::DriveStatus> statuses =
        named.empty() ? kernel.drive_statuses() : kernel.drive_statuses(named);
    const std::string deadline = seconds_text(look.settings.deadline);
    bool all_ready = true;
    // This loop has to stay ahead of the JSON part, which moves `statuses` away.
    for (const doskernel::DriveStatus& status : statuses) {
        if (!status.ready) {
            say(not_ready_line(status, deadline));
            all_ready = false;
        }
    }
    if (json) {
        std::string empty_notes;
        std::vector<ListedDrive> drives = noted_drives(dos, std::move(statuses), empty_notes);
        if (!empty_notes.empty()) {
            say(empty_notes);
        }
        // A failed write of the JSON decides the status, ahead of whether the drives are ready.
        if (const int written = write_answer(list_json(drives)); written != 0) {
            return written;
        }
    }
    return all_ready ? exit_ok : exit_not_ready;
}

}  // namespace

int answer_check(const Environment& env, const hostlink::SpawnerEntry& spawner,
                 const std::vector<char>& letters, bool json) {
    int refused = 0;
    std::optional<DrivesLook> look = look_at_drives(env, spawner, refused);
    if (!look) {
        return refused;
    }
    end_look(*look, check_answer(*look, letters, json));
}

}  // namespace voltab::host
