#include "dos/dos_functions.h"
#include "dos/resident_service.h"
#include "dos/service_functions.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

namespace voltab::dos {

namespace {

constexpr int16_t status_done = 0;
constexpr int16_t status_refused = -1;
constexpr int16_t retrace_off = -1;
constexpr uint16_t equipment_video_bits = 0x0030;  // bits 4-5: initial video mode
constexpr uint16_t equipment_mono = 0x0030;        // both set: 80 x 25 monochrome

void set_video(ResidentService& service, int16_t value) {
    if (value == retrace_off) {
        service.retrace_sync = 0;
        return;
    }
    service.video_segment = uint16_t(value);
    if (service.video_segment == pc::seg::color_video) {
        service.retrace_sync = 1;
    }
}

int16_t install(pc::Pc& pc, ResidentService& service) {
    if (service.installed) {
        // A second install would save our own vector as the one to put back.
        return status_refused;
    }
    service.previous_service_vector = dos_get_vector(pc, service_interrupt);
    register_service_handlers(pc, service);
    dos_set_vector(pc, service_interrupt, service_handler_address);
    service.installed = true;

    uint16_t equipment = pc.memory.read16(pc::seg::bios_data, pc::bda::equipment_word);
    bool mono = (equipment & equipment_video_bits) == equipment_mono;
    set_video(service, int16_t(mono ? pc::seg::mono_video : pc::seg::color_video));
    return status_done;
}

int16_t remove(pc::Pc& pc, ResidentService& service) {
    if (!service.installed) {
        return status_refused;
    }
    if (service.critical_errors_hooked) {
        // Interrupt 24h must not stay with a service that is going away.
        release_critical_errors(pc, service);
    }
    pc::FarPtr previous = service.previous_service_vector;
    if (!pc.has_handler(previous)) {
        previous = pc::layout::bios_dummy_handler;
    }
    dos_set_vector(pc, service_interrupt, previous);
    service.installed = false;
    return status_done;
}

}  // namespace

void service_control(pc::Pc& pc, ResidentService& service, int16_t& function, int16_t& status) {
    pc::Registers saved = pc.regs;
    switch (function) {
        case control_function::install:
            status = install(pc, service);
            break;
        case control_function::set_video:
            set_video(service, status);
            status = status_done;
            break;
        case control_function::remove:
            status = remove(pc, service);
            break;
        default:
            status = status_refused;
            break;
    }
    pc.regs = saved;
}

}  // namespace voltab::dos
