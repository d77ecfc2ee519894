#include "dos/service_functions.h"
#include "platform/pc/crt_status.h"
#include "platform/pc/memory.h"

namespace voltab::dos {

namespace {

constexpr uint16_t row_bytes = 160;
constexpr uint16_t cell_bytes = 2;
constexpr uint16_t page_bytes = 4096;
constexpr uint16_t status_port_from_crtc = 6;
// A status port that never changes (no adapter behind it) must not hang the program: a
// working adapter changes bit 0 within a few reads.
constexpr uint32_t retrace_read_limit = 0x10000;

void wait_display_bit(pc::Pc& pc, uint16_t port, bool set) {
    for (uint32_t reads = 0; reads < retrace_read_limit; ++reads) {
        bool bit = (pc.in(port)&pc::crt_bit::display_inactive) != 0;
        if (bit == set) {
            return;
        }
    }
}

}  // namespace

void write_text(pc::Pc& pc, const ResidentService& service, uint16_t row) {
    pc::Memory& mem = pc.memory;
    const uint16_t text_segment = pc.regs.ds;
    const uint16_t record = pc.regs.dx.x;
    const uint16_t count = mem.read16(text_segment, record);
    const uint16_t column = pc.regs.bx.x;
    const uint8_t attribute = pc.regs.cx.l();
    const uint16_t page = pc.regs.bp;

    const bool sync = service.video_segment == pc::seg::color_video && service.retrace_sync != 0;
    const uint16_t status_port =
        uint16_t(mem.read16(pc::seg::bios_data, pc::bda::crt_port) + status_port_from_crtc);

    uint16_t offset =
        uint16_t((row - 1) * row_bytes + (column - 1) * cell_bytes + page * page_bytes);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t ch = mem.read8(text_segment, uint16_t(record + 2 + i));
        if (ch == 0) {
            break;
        }
        uint16_t cell = uint16_t((attribute << 8) | ch);
        if (sync) {
            wait_display_bit(pc, status_port, false);
            pc.cli();
            wait_display_bit(pc, status_port, true);
            mem.write16(service.video_segment, offset, cell);
            pc.sti();
        } else {
            mem.write16(service.video_segment, offset, cell);
        }
        offset = uint16_t(offset + cell_bytes);
    }
}

}  // namespace voltab::dos
