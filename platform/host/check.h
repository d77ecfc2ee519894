#pragma once

#include <vector>

#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

namespace voltab::host {

// --check [--json] [LETTER ...]: whether the drives `letters` ('A'..'Z'; every mapped drive
// where it is empty) are ready, asked of them all at once, within one drive deadline. Nothing
// on standard output when they are and status 0; else one line on standard error for each
// that is not (its letter, its directory and why) and status 1. A letter that is not mapped:
// status 2. With `json`, --list --json's array of those drives on standard output as well.
int answer_check(const Environment& env, const hostlink::SpawnerEntry& spawner,
                 const std::vector<char>& letters, bool json);

}  // namespace voltab::host
