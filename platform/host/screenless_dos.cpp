#include "platform/host/screenless_dos.h"

#include "app/path_field.h"
#include "platform/host/drive_table.h"
#include "report/drive_report.h"

namespace voltab::host {

ScreenlessDos::ScreenlessDos(const Settings& settings, const std::string& host_cwd,
                             std::shared_ptr<hostlink::HelperProcess> helpers)
    : pc_(clock_, pc::PcOptions{settings.adapter, pc::Pacing::instant}),
      console_(pc_),
      kernel_(pc_, console_,
              kernel_options(settings, host_cwd, std::move(helpers), &unlettered_, &told_)),
      sys_(pc_, console_) {
    kernel_.install();
    // The notes file's failure sounds a tone on the screen's way; here nobody hears it.
    pc_.timer().set_tones_take_time(false);
    sys_.data.data_file_path = app::build_data_file_path(app::path_field());
}

NotesPlace ScreenlessDos::read_notes() {
    NotesPlace place;
    place.dos_path = sys_.data.data_file_path;
    sys_.report.drive_notes = {};
    report::load_drive_notes(sys_);  // it leaves the notes empty when it fails
    place.error = sys_.report.notes_error;
    place.host_path = kernel_.host_path(place.dos_path);
    return place;
}

}  // namespace voltab::host
