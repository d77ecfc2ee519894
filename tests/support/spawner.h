#pragma once

// How the tests start the helpers' spawner: forked while the test has one thread, else the
// program's own binary started as one (the test binary has no such entry).
#include <string>

#include "platform/hostlink/helper_process.h"
#include "platform/hostside/helper_processes.h"

namespace voltab::test {

inline hostlink::SpawnerEntry spawner_entry() {
    return hostlink::SpawnerEntry{&hostside::run_spawner,
                                  std::string(VOLTAB_BINARY_DIR) + "/voltab"};
}

}  // namespace voltab::test
