#include "dos/dos_functions.h"

namespace voltab::dos {

pc::FarPtr dos_get_vector(pc::Pc& pc, uint8_t number) {
    pc.regs.ax.set(dos_function::get_vector, number);
    pc.interrupt(dos_interrupt);
    return pc::FarPtr{pc.regs.es, pc.regs.bx.x};
}

void dos_set_vector(pc::Pc& pc, uint8_t number, pc::FarPtr target) {
    uint16_t ds = pc.regs.ds;
    pc.regs.ax.set(dos_function::set_vector, number);
    pc.regs.ds = target.segment;
    pc.regs.dx.x = target.offset;
    pc.interrupt(dos_interrupt);
    pc.regs.ds = ds;
}

}  // namespace voltab::dos
