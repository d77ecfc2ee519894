#include "platform/host/drive_table.h"

#include "platform/host/mount_table.h"

namespace voltab::host {

std::vector<doskernel::DriveMapping> drive_table(const Settings& settings,
                                                 hostlink::HelperLauncher& helpers) {
    if (settings.drives) {
        return *settings.drives;
    }
    std::vector<doskernel::DriveMapping> drives = host_drives(helpers);
    if (settings.user_directory) {
        drives.push_back(doskernel::DriveMapping{user_drive_letter, *settings.user_directory});
    }
    return drives;
}

doskernel::KernelOptions kernel_options(const Settings& settings, const std::string& host_cwd,
                                        std::shared_ptr<hostlink::HelperProcess> helpers) {
    doskernel::KernelOptions o;
    o.drives = drive_table(settings, *helpers);
    o.deadline = settings.deadline;
    o.host_cwd = host_cwd;
    o.helpers = std::move(helpers);
    return o;
}

}  // namespace voltab::host
