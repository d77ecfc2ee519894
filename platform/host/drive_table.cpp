#include "platform/host/drive_table.h"

namespace voltab::host {

MountDrives drive_table(const Settings& settings, hostlink::HelperLauncher& helpers) {
    if (settings.drives) {
        MountDrives out{*settings.drives, {}};
        mark_local_drives(out.drives, read_mount_table());
        return out;
    }
    MountDrives out = host_drives(helpers);
    if (settings.user_directory) {
        std::vector<doskernel::DriveMapping> user{{user_drive_letter, *settings.user_directory}};
        mark_local_drives(user, read_mount_table());
        out.drives.push_back(user.front());
    }
    return out;
}

doskernel::KernelOptions kernel_options(const Settings& settings, const std::string& host_cwd,
                                        std::shared_ptr<hostlink::HelperProcess> helpers,
                                        std::vector<std::string>* unlettered) {
    doskernel::KernelOptions o;
    MountDrives table = drive_table(settings, *helpers);
    o.drives = std::move(table.drives);
    if (unlettered) {
        *unlettered = std::move(table.unlettered);
    }
    o.deadline = settings.deadline;
    o.host_cwd = host_cwd;
    o.helpers = std::move(helpers);
    return o;
}

doskernel::KernelOptions screen_kernel_options(const Settings& settings,
                                               const std::string& host_cwd,
                                               std::shared_ptr<hostlink::HelperProcess> helpers,
                                               std::vector<std::string>& unlettered,
                                               std::vector<std::string>& told) {
    doskernel::KernelOptions o =
        kernel_options(settings, host_cwd, std::move(helpers), &unlettered);
    o.cwd_file = settings.cwd_file;
    o.utf8_text_as_cp437 = true;
    (void)told;
    return o;
}

std::string unlettered_line(const std::vector<std::string>& unlettered) {
    if (unlettered.empty()) {
        return {};
    }
    std::string line = "no drive letter is left for these mounts (past Z:):";
    for (const std::string& mount_point : unlettered) {
        line += " " + mount_point;
    }
    return line;
}

}  // namespace voltab::host
