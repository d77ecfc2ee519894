#include "platform/host/screenless_dos.h"

#include "app/path_field.h"
#include "platform/dosbase/dos_path.h"
#include "platform/host/drive_table.h"
#include "report/drive_report.h"

namespace voltab::host {

namespace {

// A look opens nothing but the notes file: where its path names its drive and begins at the
// root, where DOS would start is of no use, and each drive is asked one request less.
bool fully_qualified(const std::string& dos_path) {
    const std::optional<dosbase::DrivePrefix> prefix = dosbase::split_drive(dos_path);
    return prefix && prefix->drive && !prefix->rest.empty() &&
           (prefix->rest.front() == '\\' || prefix->rest.front() == '/');
}

doskernel::KernelOptions look_options(RunDrives table, const Settings& settings,
                                      const std::string& host_cwd,
                                      std::shared_ptr<hostlink::HelperProcess> helpers,
                                      std::vector<std::string>& unlettered,
                                      std::vector<std::string>& told) {
    doskernel::KernelOptions o =
        kernel_options(std::move(table), settings, host_cwd, std::move(helpers), unlettered, told);
    o.start_place = !fully_qualified(app::build_data_file_path(app::path_field()));
    return o;
}

}  // namespace

ScreenlessDos::ScreenlessDos(const Settings& settings, const std::string& host_cwd,
                             std::shared_ptr<hostlink::HelperProcess> helpers)
    : ScreenlessDos(settings, host_cwd, helpers, drive_table(settings, *helpers)) {}

ScreenlessDos::ScreenlessDos(const Settings& settings, const std::string& host_cwd,
                             std::shared_ptr<hostlink::HelperProcess> helpers, RunDrives table)
    : pc_(clock_, pc::PcOptions{settings.adapter, pc::Pacing::instant}),
      console_(pc_),
      kernel_(pc_, console_,
              look_options(std::move(table), settings, host_cwd, std::move(helpers), unlettered_,
                           told_)),
      sys_(pc_, console_) {
    kernel_.install();
    // The notes file's failure sounds a tone on the screen's way; here nobody hears it.
    pc_.timer().set_tones_take_time(false);
    sys_.data.data_file_path = app::build_data_file_path(app::path_field());
}

NotesPlace notes_place(doskernel::DosKernel& kernel, const std::string& dos_path, uint16_t error) {
    NotesPlace place;
    place.dos_path = dos_path;
    place.error = error;
    const std::optional<uint8_t> drive = kernel.drive_of(dos_path);
    place.fault = error != 0 && drive ? kernel.last_fault(*drive) : 0;
    place.host_path = place.fault != 0 ? kernel.spelled_path(dos_path) : kernel.host_path(dos_path);
    return place;
}

NotesPlace ScreenlessDos::read_notes() {
    sys_.report.drive_notes = {};
    report::load_drive_notes(sys_);  // it leaves the notes empty when it fails
    return notes_place(kernel_, sys_.data.data_file_path, sys_.report.notes_error);
}

}  // namespace voltab::host
