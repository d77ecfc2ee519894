#pragma once

#include <cstdint>

#include "platform/doskernel/critical_error.h"
#include "platform/hostlink/helper_link.h"
#include "platform/pc/pc.h"

namespace voltab::doskernel {

// What every drive's verbs need of the PC: int 24h for a drive fault, what a wait for a helper
// does meanwhile, and which pass over the drives the program is in.
class DriveContext {
  public:
    static constexpr pc::FarPtr device_header{0x0070, 0x0100};

    explicit DriveContext(pc::Pc& pc) : pc_(pc) {}

    // int 24h for `fault` (an errno) on `drive` (0 = A:): whether the call is to be tried
    // again. Ignore and abort are not offered to a program that asked: both fail the call.
    bool retry(uint8_t drive, CriticalArea area, bool write, int fault, int attempt);
    // A slow drive keeps the program waiting: what it has drawn is shown meanwhile, and a
    // signal that asks the program to end ends the wait (it throws).
    hostlink::WaitHooks wait_hooks();
    // The program's work between two keys it reads: each drive's state is asked once a pass.
    uint64_t pass();
    // The drive fault (an errno) behind the last call that int 24h failed.
    int last_fault() const { return last_fault_; }

  private:
    pc::Pc& pc_;
    int last_fault_ = 0;
};

}  // namespace voltab::doskernel
