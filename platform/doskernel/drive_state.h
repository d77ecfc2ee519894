#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/hostlink/helper_channel.h"
#include "platform/hostlink/host_request.h"

namespace voltab::doskernel {

// A drive's state answer (it answers now; its space) as the DOS calls use it: asked of every
// drive at once, once a pass over the drives (the program's work between two keys it reads),
// and that answer serves each use (a directory call, a space call) once in the pass, however
// long the pass has waited on other drives. So a pass costs one deadline however many drives
// are slow or dead: a slow drive whose answer came is not asked again for the same use, and a
// stuck one is asked nothing (not ready at once). A use that comes again in the pass asks anew,
// unless the answer has only just come (a program that asks in a tight loop). An answer asked
// in an earlier pass that is still on its way when a pass asks serves that pass.
class DriveState {
  public:
    using Clock = hostlink::HelperChannel::Clock;
    enum class Use { directory, space };

    bool fresh(Use use, uint64_t pass, Clock::time_point now) const;
    // Asks unless fresh for `use`.
    void ask(hostlink::HelperChannel& channel, const hostlink::request::State& request, Use use,
             uint64_t pass, Clock::time_point now);
    // The answer for `use`, waited for; nothing when it did not come in time, or none is out.
    std::optional<hostlink::StateReply> take(hostlink::HelperChannel& channel, Use use,
                                             const hostlink::WaitHooks& hooks);

  private:
    struct Answer {
        hostlink::HelperChannel::Asked asked;
        uint64_t pass = 0;
        std::array<bool, 2> used{};                                // by use
        std::optional<std::optional<hostlink::StateReply>> taken;  // once waited for
        Clock::time_point came{};
    };
    std::optional<Answer> answer_;
};

}  // namespace voltab::doskernel
