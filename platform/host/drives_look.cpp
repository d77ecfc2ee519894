#include "platform/host/drives_look.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/usage.h"

namespace voltab::host {

namespace {

constexpr int exit_bad_setting = 2;
constexpr int exit_no_helper = 1;

}  // namespace

std::optional<DrivesLook> look_at_drives(const Environment& env,
                                         const hostlink::SpawnerEntry& spawner, int& status) {
    std::string error;
    const std::string host_cwd = working_directory();
    std::optional<Settings> settings = read_settings(env, host_cwd, error);
    if (!settings) {
        say(error);
        status = exit_bad_setting;
        return std::nullopt;
    }
    // One look: the helper process forked here, no spawner between.
    std::shared_ptr<hostlink::HelperProcess> helpers = hostlink::HelperProcess::forking(spawner);
    if (!helpers) {
        say(std::string("cannot start its helper process: ") + std::strerror(errno));
        status = exit_no_helper;
        return std::nullopt;
    }
    DrivesLook look{std::move(*settings), nullptr, helpers};
    look.dos = std::make_unique<ScreenlessDos>(look.settings, host_cwd, std::move(helpers));
    for (const std::string& line : look.dos->told()) {
        say(line);
    }
    return look;
}

void end_look(DrivesLook& look, int status) {
    look.helpers->end_helpers();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace voltab::host
