#include "platform/host/drive_table.h"

#include "app/path_field.h"

namespace voltab::host {

RunDrives drive_table(const Settings& settings, hostlink::HelperLauncher& helpers,
                      const Keeping& keeping, const hostlink::WaitHooks& hooks) {
    // Read once for all that is asked of it below.
    const std::vector<Mount> visible = visible_mounts(read_mount_table());
    RunDrives out;
    if (settings.drives) {
        out.drives = *settings.drives;
        mark_local_drives(out.drives, visible);
        return out;
    }
    const MountDrives table = host_drives(helpers, visible);
    if (!settings.user_directory) {
        out.drives = table.drives;
        out.unlettered = table.unlettered;
        return out;
    }
    OwnDrives own = own_drives(*settings.user_directory, table, visible, helpers, settings.deadline,
                               keeping, hooks);
    out.drives = std::move(own.drives);
    out.unlettered = std::move(own.unlettered);
    out.told = std::move(own.told);
    std::vector<doskernel::DriveMapping> user{{user_drive_letter, *settings.user_directory}};
    mark_local_drives(user, visible);
    out.drives.push_back(user.front());
    return out;
}

doskernel::KernelOptions kernel_options(RunDrives table, const Settings& settings,
                                        const std::string& host_cwd,
                                        std::shared_ptr<hostlink::HelperProcess> helpers,
                                        std::vector<std::string>& unlettered,
                                        std::vector<std::string>& told) {
    doskernel::KernelOptions o;
    o.drives = std::move(table.drives);
    unlettered = std::move(table.unlettered);
    told = std::move(table.told);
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
    // The user's own directory is written only where it holds the notes (the package's path
    // field, U:): a program built with another (the build tree's C:\UTIL) makes nothing there,
    // so that it never takes the first run from the package's.
    Keeping keeping;
    keeping.notes_dos_path = app::build_data_file_path(app::path_field());
    if (settings.user_directory) {
        keeping.notes_host_path = on_own_drive(keeping.notes_dos_path, *settings.user_directory);
    }
    keeping.letters = keeping.notes_host_path.has_value();
    RunDrives table = drive_table(settings, *helpers, keeping);
    doskernel::KernelOptions o =
        kernel_options(std::move(table), settings, host_cwd, std::move(helpers), unlettered, told);
    o.cwd_file = settings.cwd_file;
    o.utf8_text_as_cp437 = true;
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
