#pragma once

// The helper processes a benchmark's kernel asks, as the program's: started the way the tests
// start them (tests/support/spawner.h).
#include <memory>

#include "platform/hostlink/helper_process.h"
#include "tests/support/spawner.h"

namespace voltab::bench {

inline std::shared_ptr<hostlink::HelperProcess> bench_helpers() {
    return hostlink::HelperProcess::start(test::spawner_entry());
}

}  // namespace voltab::bench
