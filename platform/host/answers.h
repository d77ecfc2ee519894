#pragma once

#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

// The command line's answers about the drives, without the screen, their helper processes from
// a spawner started as `spawner` says. Each returns the exit status.
namespace voltab::host {

// --help, with where the notes file is on the host and whether it exists. It answers
// whatever the settings hold: where they are wrong, it says so instead of the host path.
int answer_help(const Environment& env, const hostlink::SpawnerEntry& spawner);

// --list [--json]: every mapped drive with its state, space and note, after at most one
// drive deadline for all. Without the notes (a missing file, say) the notes are empty and
// one line on standard error says why.
int answer_list(const Environment& env, const hostlink::SpawnerEntry& spawner, bool json);

}  // namespace voltab::host
