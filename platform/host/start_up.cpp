#include "platform/host/start_up.h"

#include <cerrno>
#include <cstring>

#include "platform/host/usage.h"

namespace voltab::host {

std::optional<Settings> settings_or_say(const Environment& env, const std::string& host_cwd) {
    std::string error;
    std::optional<Settings> settings = read_settings(env, host_cwd, error);
    if (!settings) {
        say(error);
    }
    return settings;
}

std::shared_ptr<hostlink::HelperProcess> start_helpers(const hostlink::SpawnerEntry& spawner,
                                                       HelperStart how) {
    std::shared_ptr<hostlink::HelperProcess> helpers =
        how == HelperStart::forked ? hostlink::HelperProcess::forking(spawner)
                                   : hostlink::HelperProcess::start(spawner);
    if (!helpers) {
        say(std::string("cannot start its helper process: ") + std::strerror(errno));
    }
    return helpers;
}

}  // namespace voltab::host
