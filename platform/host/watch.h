#pragma once

#include <chrono>

#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

namespace voltab::host {

// --watch [--json] [--interval SECONDS]: the drives' states once, then again each time one of
// them changes (ready or not, its free space across a whole percent, a mount come or gone):
// the bar's line (watch_line), or with `json` an object a line (watch_json). A round each
// `interval`, each within one drive deadline whatever hangs (a drive still stuck from a round
// before answers not ready at once); between rounds it sleeps until the next, or until the
// mount table changes. It ends at once on SIGTERM, SIGINT, SIGHUP or its output gone, every
// helper process killed: 128 + the signal (SIGPIPE's for the output). 1 where the output
// cannot be written, 2 for an invalid setting.
int answer_watch(const Environment& env, const hostlink::SpawnerEntry& spawner, bool json,
                 std::chrono::milliseconds interval);

}  // namespace voltab::host
