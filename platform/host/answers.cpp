#include "platform/host/answers.h"

#include <cerrno>
#include <cstring>

#include "app/path_field.h"
#include "platform/host/drive_letters.h"
#include "platform/host/drive_listing.h"
#include "platform/host/drive_table.h"
#include "platform/host/drives_look.h"
#include "platform/host/noted_drives.h"
#include "platform/host/notes_advice.h"
#include "platform/host/screenless_dos.h"
#include "platform/host/usage.h"

namespace voltab::host {

int answer_help(const Environment& env, const hostlink::SpawnerEntry& spawner) {
    const std::string dos_path = app::build_data_file_path(app::path_field());
    std::string error;
    const std::string host_cwd = working_directory();
    std::optional<Settings> settings = read_settings(env, host_cwd, error);
    if (!settings) {
        return write_answer(help_text(notes_lines(dos_path, "host path unknown: " + error)));
    }
    // One look at the drives: their helper process forked here, no spawner between.
    std::shared_ptr<hostlink::HelperProcess> helpers = hostlink::HelperProcess::forking(spawner);
    if (!helpers) {
        return write_answer(
            help_text(notes_lines(dos_path, std::string("host path unknown: no helper process: ") +
                                                std::strerror(errno))));
    }
    ScreenlessDos dos(*settings, host_cwd, helpers);
    const NotesPlace place = dos.read_notes();
    const std::string host_line =
        place.host_path ? "host path: " + *place.host_path + " (" + notes_state(place) + ")"
                        : "host path: none, its drive is not mapped";
    std::optional<std::string> letters_path;
    if (settings->user_directory) {
        letters_path = letters_file_path(*settings->user_directory);
    }
    return write_answer(help_text(notes_lines(place.dos_path, host_line) +
                                  letters_lines(letters_path, settings->drives.has_value())));
}

namespace {

int list_answer(DrivesLook& look, bool json) {
    ScreenlessDos& dos = *look.dos;
    // The drives first, all at once: a dead share then answers at once when the notes are
    // read, were they on it.
    std::string empty_notes;
    std::vector<ListedDrive> drives = noted_drives(dos, dos.kernel().drive_statuses(), empty_notes);
    if (!empty_notes.empty()) {
        say(empty_notes);
    }
    // The mounts without a letter: a footnote to the table, a line on stderr beside the JSON.
    const std::string unlettered = unlettered_line(dos.unlettered());
    if (json && !unlettered.empty()) {
        say(unlettered);
    }
    std::string answer = json ? list_json(drives) : list_text(drives);
    if (!json && !unlettered.empty()) {
        answer += "(" + unlettered + ")\n";
    }
    return write_answer(answer);
}

}  // namespace

int answer_list(const Environment& env, const hostlink::SpawnerEntry& spawner, bool json) {
    int status = 0;
    std::optional<DrivesLook> look = look_at_drives(env, spawner, status);
    if (!look) {
        return status;
    }
    end_look(*look, list_answer(*look, json));
}

}  // namespace voltab::host
