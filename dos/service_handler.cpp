#include "dos/dos_functions.h"
#include "dos/resident_service.h"
#include "dos/service_functions.h"

namespace voltab::dos {

namespace {

// The caller's word pushed before `int 66h`, above the stacked IP, CS and FLAGS.
constexpr uint16_t caller_word_offset = 6;
constexpr uint8_t fail_the_call = 3;  // AL from a critical-error handler

}  // namespace

void register_service_handlers(pc::Pc& pc, ResidentService& service) {
    pc.install_handler(service_handler_address,
                       [&service](pc::Pc& p) { return service_handler(p, service); });
    pc.install_handler(critical_error_handler_address,
                       [&service](pc::Pc& p) { return critical_error_handler(p, service); });
    pc.install_handler(fail_critical_error_address, [](pc::Pc& p) {
        p.regs.ax.set_l(fail_the_call);
        return pc::HandlerExit::iret;
    });
}

pc::HandlerExit service_handler(pc::Pc& pc, ResidentService& service) {
    pc.sti();
    const uint16_t si = pc.regs.si;
    const uint16_t ds = pc.regs.ds;
    const uint16_t es = pc.regs.es;
    const uint16_t caller_word = pc.stack_word(caller_word_offset);

    bool failed = false;
    bool forwarded = false;
    switch (pc.regs.ax.h()) {
        case service_function::write_text:
            write_text(pc, service, caller_word);
            break;
        case service_function::dos_call:
            forward_call(pc, service, dos_interrupt, caller_word);
            forwarded = true;
            break;
        case service_function::hook_critical_errors:
            failed = !hook_critical_errors(pc, service);
            break;
        case service_function::release_critical_errors:
            failed = !release_critical_errors(pc, service);
            break;
        case service_function::video_info:
            pc.regs.ax.x = service.video_segment;
            pc.regs.bx.set_l(service.retrace_sync);
            break;
        case service_function::set_transfer_area:
            set_transfer_area(pc);
            break;
        case service_function::error_tone:
            error_tone(pc);
            break;
        case service_function::any_interrupt:
            forward_call(pc, service, pc.regs.ax.l(), caller_word);
            forwarded = true;
            break;
        default:
            pc.regs.ax.x = invalid_function_code;
            failed = true;
            break;
    }
    if (!forwarded) {
        pc.regs.set_carry(failed);
    }

    pc.regs.si = si;
    pc.regs.ds = ds;
    pc.regs.es = es;
    return pc::HandlerExit::retf2;
}

pc::HandlerExit critical_error_handler(pc::Pc& pc, ResidentService& service) {
    service.critical_error_code = uint8_t(pc.regs.di);
    pc.regs.ax.set_l(fail_the_call);
    return pc::HandlerExit::iret;
}

void forward_call(pc::Pc& pc, ResidentService& service, uint8_t number, uint16_t ax) {
    service.critical_error_code = 0;
    pc.regs.ax.x = ax;
    // Functions that never fail leave carry alone (0Eh, 19h, 36h): they must read as success
    // whatever carry the caller had.
    pc.regs.set_carry(false);
    pc.interrupt(number);
    if (service.critical_error_code != 0) {
        pc.regs.set_carry(true);
        pc.regs.ax.x = service.critical_error_code;
    } else if (pc.regs.carry()) {
        pc.regs.ax.set_h(1);
    }
}

bool hook_critical_errors(pc::Pc& pc, ResidentService& service) {
    if (service.critical_errors_hooked) {
        // A second hook would save our own handler as the one to give back.
        return false;
    }
    service.previous_critical_vector = dos_get_vector(pc, critical_error_interrupt);
    dos_set_vector(pc, critical_error_interrupt, critical_error_handler_address);
    service.critical_errors_hooked = true;
    return true;
}

bool release_critical_errors(pc::Pc& pc, ResidentService& service) {
    if (!service.critical_errors_hooked) {
        return false;
    }
    pc::FarPtr previous = service.previous_critical_vector;
    if (!pc.has_handler(previous)) {
        // Never a vector into nothing: a handler that fails the call, as ours does.
        previous = fail_critical_error_address;
    }
    dos_set_vector(pc, critical_error_interrupt, previous);
    service.critical_errors_hooked = false;
    return true;
}

void set_transfer_area(pc::Pc& pc) {
    pc.regs.ax.set_h(dos_function::set_transfer_area);
    pc.regs.ds = transfer_area_address.segment;
    pc.regs.dx.x = transfer_area_address.offset;
    pc.interrupt(dos_interrupt);
}

}  // namespace voltab::dos
