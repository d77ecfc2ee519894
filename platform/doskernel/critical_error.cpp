#include "platform/doskernel/critical_error.h"

namespace voltab::doskernel {

namespace {
constexpr uint8_t ah_write = 0x01;
constexpr uint8_t ah_area_shift = 1;
constexpr uint8_t ah_allows_fail_retry_ignore = 0x38;
}  // namespace

CriticalAction issue_critical_error(pc::Pc& pc, uint8_t drive, uint8_t code, CriticalArea area,
                                    bool write, pc::FarPtr device) {
    pc::Registers saved = pc.regs;
    pc.regs.ax.set(uint8_t(ah_allows_fail_retry_ignore | (uint8_t(area) << ah_area_shift) |
                           (write ? ah_write : 0)),
                   drive);
    pc.regs.di = code;
    pc.regs.bp = device.segment;
    pc.regs.si = device.offset;
    pc.interrupt(dosbase::critical_error_interrupt);
    uint8_t answer = pc.regs.ax.l();
    pc.regs = saved;
    return answer <= uint8_t(CriticalAction::fail) ? CriticalAction(answer) : CriticalAction::fail;
}

}  // namespace voltab::doskernel
