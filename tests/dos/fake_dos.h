#pragma once

// A stand-in for DOS with only what the resident service needs of it when no drive is
// involved: vectors (25h, 35h), the transfer area (1Ah), the current disk (19h), and a
// default critical-error handler. Any other function goes to `other`, if set.

#include <functional>
#include <vector>

#include "dos/resident_service.h"
#include "platform/pc/far_ptr.h"
#include "platform/pc/pc.h"

namespace voltab::dos::test {

class FakeDos {
  public:
    static constexpr pc::FarPtr dos_entry{0x0070, 0x0040};
    static constexpr pc::FarPtr default_critical{0x0070, 0x0080};

    explicit FakeDos(pc::Pc& pc) {
        pc.install_handler(dos_entry, [this](pc::Pc& p) { return call(p); });
        pc.install_handler(default_critical, [](pc::Pc& p) {
            p.regs.ax.set_l(3);
            return pc::HandlerExit::iret;
        });
        pc.set_vector(0x21, dos_entry);
        pc.set_vector(0x24, default_critical);
    }

    // One call as DOS saw it: AX, whether it came from inside the resident service, and
    // where interrupt 24h pointed.
    struct Call {
        uint16_t ax;
        bool via_service;
        pc::FarPtr critical_vector;
    };
    std::vector<Call> log;
    pc::FarPtr transfer_area{};
    uint8_t current_drive = 2;  // C:
    int calls = 0;
    std::function<void(pc::Pc&)> other;

  private:
    pc::HandlerExit call(pc::Pc& p) {
        ++calls;
        // The stacked return address: inside the service when it is the service's handler.
        pc::FarPtr from{p.stack_word(2), p.stack_word(0)};
        log.push_back({p.regs.ax.x, from == service_handler_address, p.vector(0x24)});
        pc::Registers& r = p.regs;
        switch (r.ax.h()) {
            case 0x19:
                r.ax.set_l(current_drive);
                break;
            case 0x1A:
                transfer_area = pc::FarPtr{r.ds, r.dx.x};
                break;
            case 0x25:
                p.set_vector(r.ax.l(), pc::FarPtr{r.ds, r.dx.x});
                break;
            case 0x35: {
                pc::FarPtr v = p.vector(r.ax.l());
                r.es = v.segment;
                r.bx.x = v.offset;
                break;
            }
            default:
                if (other) {
                    other(p);
                }
                break;
        }
        return pc::HandlerExit::retf2;
    }
};

}  // namespace voltab::dos::test
