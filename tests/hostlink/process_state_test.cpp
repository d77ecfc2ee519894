#include "platform/hostlink/process_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace voltab::hostlink {
namespace {

// A helper's life from /proc/PID/stat: a name may hold blanks and parentheses; a killed process
// whose stuck thread keeps it is ending; one held by a debugger is not stopped.
TEST(ProcessState, FromTheStatLine) {
    struct Case {
        const char* stat;
        std::optional<ProcessState> state;
    };
    const Case cases[] = {
        {"12 (voltab-host) S 1 12 12 0", ProcessState::running},
        {"12 (voltab-host) D 1 12 12 0", ProcessState::running},
        {"12 (voltab-host) R 1", ProcessState::running},
        {"12 (voltab-host) t 1", ProcessState::running},
        {"12 (voltab-host) T 1", ProcessState::stopped},
        {"12 (voltab-host) Z 1", ProcessState::ending},
        {"12 (voltab-host) X 1", ProcessState::ending},
        {"12 (a) b (c)) T 1", ProcessState::stopped},
        {"12 (x y) Z", ProcessState::ending},
        {"12 voltab-host S", std::nullopt},
        {"12 (voltab-host)", std::nullopt},
        {"12 (voltab-host) ? 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(state_of_stat(c.stat), c.state) << c.stat;
    }
    EXPECT_EQ(process_state(::getpid()), ProcessState::running);
    EXPECT_GE(own_thread_count(), 1);
}

}  // namespace
}  // namespace voltab::hostlink
