#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

// The first steps of a run from the command line: its settings and its helper processes, each
// failure said on standard error.
namespace voltab::host {

// The settings of `env`; nothing where one is invalid, what is wrong said.
std::optional<Settings> settings_or_say(const Environment& env, const std::string& host_cwd);

// How the helper processes come.
enum class HelperStart {
    spawned,  // from a spawner: a run that goes on (the screen, --watch)
    forked,   // forked here, no spawner between: one look at the drives
};

// The helper processes that make every host call that could block on a share; nothing where
// they cannot be started, and why said.
std::shared_ptr<hostlink::HelperProcess> start_helpers(const hostlink::SpawnerEntry& spawner,
                                                       HelperStart how);

}  // namespace voltab::host
