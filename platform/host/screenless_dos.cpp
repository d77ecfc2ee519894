#include "platform/host/screenless_dos.h"

#include <filesystem>

#include "app/path_field.h"
#include "platform/host/drive_table.h"
#include "report/drive_report.h"

namespace voltab::host {

doskernel::KernelOptions ScreenlessDos::options(const Settings& settings,
                                                std::shared_ptr<doskernel::HelperProcess> helpers) {
    doskernel::KernelOptions o;
    o.drives = drive_table(settings, *helpers);
    o.drive_timeout = settings.drive_timeout;
    std::error_code ec;
    o.host_cwd = std::filesystem::current_path(ec).string();
    o.helpers = std::move(helpers);
    return o;
}

ScreenlessDos::ScreenlessDos(const Settings& settings,
                             std::shared_ptr<doskernel::HelperProcess> helpers)
    : pc_(clock_, pc::PcOptions{settings.adapter, pc::Pacing::instant}),
      console_(pc_),
      kernel_(pc_, console_, options(settings, std::move(helpers))),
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
    if (!report::load_drive_notes(sys_)) {
        sys_.report.drive_notes = {};
    }
    place.error = sys_.report.notes_error;
    place.host_path = kernel_.host_path(place.dos_path);
    return place;
}

}  // namespace voltab::host
