// What DOS sets up for the program before it runs: its handlers on their vectors, the device
// header int 24h names, the environment block with COMSPEC, and the program's PSP.
#include "platform/dosbase/dos_numbers.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/layout.h"

namespace voltab::doskernel {

namespace {

// The block device header BP:SI points at during int 24h: a harmless one, never called.
constexpr uint16_t no_next_device = 0xFFFF;
constexpr uint16_t device_units = 1;

}  // namespace

void DosKernel::install() {
    pc_.install_handler(dos_entry, [this](pc::Pc& pc) { return dispatch(pc); });
    pc_.install_handler(default_critical_entry, [](pc::Pc& pc) {
        pc.regs.ax.set_l(uint8_t(CriticalAction::fail));
        return pc::HandlerExit::iret;
    });
    pc_.set_vector(dosbase::dos_interrupt, dos_entry);
    pc_.set_vector(dosbase::critical_error_interrupt, default_critical_entry);

    pc::Memory& mem = pc_.memory;
    mem.write_far(device_header.segment, device_header.offset, {no_next_device, no_next_device});
    mem.write16(device_header.segment, uint16_t(device_header.offset + 4), 0);  // block device
    mem.write8(device_header.segment, uint16_t(device_header.offset + 10), device_units);

    // The environment block: NAME=value strings, an empty one, then no program name.
    uint16_t offset = 0;
    for (const auto& [name, value] : options_.environment) {
        std::string entry = name + "=" + value;
        mem.write_string(environment_segment, offset, entry);
        offset = uint16_t(offset + entry.size());
        mem.write8(environment_segment, offset++, 0);
    }
    mem.write8(environment_segment, offset++, 0);
    mem.write16(environment_segment, offset, 0);

    // The program's PSP: INT 20h, the top of its memory, its environment.
    constexpr uint16_t psp_memory_top = 0x02;
    constexpr uint16_t psp_environment = 0x2C;
    constexpr uint16_t psp_default_transfer_area = 0x80;
    mem.write8(pc::layout::program_psp, 0, 0xCD);
    mem.write8(pc::layout::program_psp, 1, 0x20);
    mem.write16(pc::layout::program_psp, psp_memory_top, pc::layout::memory_top);
    mem.write16(pc::layout::program_psp, psp_environment, environment_segment);
    transfer_area_ = pc::FarPtr{pc::layout::program_psp, psp_default_transfer_area};
}

}  // namespace voltab::doskernel
