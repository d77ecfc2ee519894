#pragma once

// The helper processes a benchmark's kernel asks, as the program's: a spawner forked while the
// benchmark has one thread, else the program's own binary started as one.
#include <memory>
#include <string>

#include "platform/hostlink/helper_process.h"
#include "platform/hostside/helper_processes.h"

namespace voltab::bench {

inline std::shared_ptr<hostlink::HelperProcess> bench_helpers() {
    return hostlink::HelperProcess::start(
        hostlink::SpawnerEntry{&hostside::run_spawner, std::string(VOLTAB_BINARY_DIR) + "/voltab"});
}

}  // namespace voltab::bench
