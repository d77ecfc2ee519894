#include "platform/host/drive_table.h"

#include "platform/host/mount_table.h"

namespace voltab::host {

std::vector<doskernel::DriveMapping> drive_table(const Settings& settings,
                                                 doskernel::HelperLauncher& helpers) {
    if (settings.drives) {
        return *settings.drives;
    }
    std::vector<doskernel::DriveMapping> drives = host_drives(helpers);
    if (settings.user_directory) {
        drives.push_back(doskernel::DriveMapping{user_drive_letter, *settings.user_directory});
    }
    return drives;
}

}  // namespace voltab::host
