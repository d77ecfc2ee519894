/*
 * Opens and ends a single look at the drives for a command-line run. look_at_drives reads the
 * settings, forks the helper, builds the PC over both and says what it was told, stopping at the
 * first failure; status is written only then. end_look must be the last call, as it does not
 * return.
 */
#include "platform/host/drives_look.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/host/exit_status.h"
#include "platform/host/start_up.h"
#include "platform/host/usage.h"

namespace voltab::host {

std::optional<DrivesLook> look_at_drives(const Environment& env,
                                         const hostlink::SpawnerEntry& spawner, int& status) {
    const std::string host_cwd = working_directory();
    std::optional<Settings> settings = settings_or_say(env, host_cwd);
    if (!settings) {
        status = exit_invalid;
        return std::nullopt;
    }
    // One look: the helper process forked here, no spawner between.
    std::shared_ptr<hostlink::HelperProcess> helpers = start_helpers(spawner, HelperStart::forked);
    if (!helpers) {
        status = exit_failed;
        return std::nullopt;
    }
    // Keeps its own share of the helpers, so that end_look still reaches them after the move
    // below.
    DrivesLook look{std::move(*settings), nullptr, helpers};
    // Uses look.settings, as the local settings were moved from above.
    look.dos = std::make_unique<ScreenlessDos>(look.settings, host_cwd, std::move(helpers));
    for (const std::string& line : look.dos->told()) {
        say(line);
    }
    return look;
}

void end_look(DrivesLook& look, int status) {
    look.helpers->end_helpers();
    // _exit does not flush stdio, so an answer still in a buffer would be lost without this.
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace voltab::host
