#pragma once

#include <cstdint>

#include "dos/resident_service.h"
#include "platform/pc/pc.h"

// The functions behind interrupt 66h, for the service's own dispatcher and installer.
namespace voltab::dos {

// Registers the interrupt 66h and critical-error handlers at their far addresses.
void register_service_handlers(pc::Pc& pc, ResidentService& service);

// Function 1: the text record at DS:DX at `row`, BX column, CL attribute, BP page.
void write_text(pc::Pc& pc, const ResidentService& service, uint16_t row);
// Functions 2 and 8: interrupt `number` with AX = `ax`; carry and AX give the outcome.
void forward_call(pc::Pc& pc, ResidentService& service, uint8_t number, uint16_t ax);
// Functions 3 and 4; false (nothing done) for a second hook or a release without a hook.
bool hook_critical_errors(pc::Pc& pc, ResidentService& service);
bool release_critical_errors(pc::Pc& pc, ResidentService& service);
// Function 6: DOS 1Ah with DS:DX = the service's transfer area. Changes AX, DX and DS.
void set_transfer_area(pc::Pc& pc);
// Function 7: the two-tone beep on timer channel 2 and the speaker gate.
void error_tone(pc::Pc& pc);

}  // namespace voltab::dos
