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

    DriveContext(pc::Pc& pc, bool utf8_text_as_cp437)
        : pc_(pc), utf8_text_as_cp437_(utf8_text_as_cp437) {}

    // int 24h for `fault` (an errno) on `drive` (0 = A:): whether the call is to be tried
    // again. Ignore and abort are not offered to a program that asked: both fail the call.
    bool retry(uint8_t drive, CriticalArea area, bool write, int fault, int attempt);
    // A slow drive keeps the program waiting: what it has drawn is shown meanwhile, and a
    // signal that asks the program to end ends the wait (it throws).
    hostlink::WaitHooks wait_hooks();
    // The program's work between two keys it reads, or since begin_pass: each drive's state is
    // asked once a pass.
    uint64_t pass();
    // A pass of its own without a key read: a look at the drives taken again (a round of
    // --watch) asks each drive anew.
    void begin_pass() { ++passes_begun_; }
    // The drive fault (an errno) behind the last call that int 24h failed.
    int last_fault() const { return last_fault_; }
    // Files are opened to be read in CP437 where they are UTF-8 text (KernelOptions).
    bool utf8_text_as_cp437() const { return utf8_text_as_cp437_; }

  private:
    pc::Pc& pc_;
    int last_fault_ = 0;
    uint64_t passes_begun_ = 0;
    bool utf8_text_as_cp437_;
};

}  // namespace voltab::doskernel
