#include "dos/drive_calls.h"

#include <algorithm>

#include "dos/data_segment.h"
#include "dos/dos_functions.h"
#include "dos/resident_service.h"
#include "platform/pc/layout.h"

namespace voltab::dos {

namespace {

constexpr int16_t get_directory = 1;
constexpr int16_t change_drive_and_directory = 2;
constexpr int16_t make_directory = 3;
constexpr int16_t remove_directory = 4;
constexpr int16_t own_data_segment = -1;

// Service function 3 or 4, which hook and release the critical errors (no stacked word).
void switch_critical_errors(pc::Pc& pc, uint8_t function) {
    pc.regs.ax.set_h(function);
    pc.interrupt(service_interrupt);
}

// Service function 2 or 8, which call an interrupt through the service, with `ax` pushed for
// the called interrupt. Returns 0 or the code.
int16_t call_through_service(pc::Pc& pc, uint8_t function, uint8_t number, uint16_t ax) {
    pc.push(ax);
    pc.regs.ax.set(function, number);
    // The service always sets or clears carry; set beforehand, a vector that leads to a bare
    // IRET (no service installed) reads as a failure instead of a silent success.
    pc.regs.set_carry(true);
    pc.interrupt(service_interrupt);
    pc.pop();
    return pc.regs.carry() ? int16_t(pc.regs.ax.x) : int16_t(0);
}

int16_t dos_call(pc::Pc& pc, uint8_t dos_function, uint8_t al = 0) {
    return call_through_service(pc, service_function::dos_call, 0,
                                uint16_t((dos_function << 8) | al));
}

// The path's bytes, ended by a byte 0, where DOS reads (and for 47h writes) them.
void place_path(pc::Pc& pc, const std::string& path) {
    const uint16_t data = pc::layout::program_data;
    size_t length = std::min(path.size(), size_t(data_segment::drive_call_path_size - 1));
    for (uint16_t i = 0; i < data_segment::drive_call_path_size; ++i) {
        pc.memory.write8(data, uint16_t(data_segment::drive_call_path + i),
                         i < length ? uint8_t(path[i]) : uint8_t(0));
    }
    pc.regs.ds = data;
}

// What DOS wrote for 47h, into the string's own bytes (as many as it has).
void take_directory(const pc::Pc& pc, std::string& path) {
    size_t length = std::min(path.size(), current_directory_size);
    for (size_t i = 0; i < length; ++i) {
        path[i] = char(
            pc.memory.read8(pc::layout::program_data, uint16_t(data_segment::drive_call_path + i)));
    }
}

int16_t directory_call(pc::Pc& pc, int16_t function, uint8_t drive, std::string& path) {
    switch (function) {
        case get_directory: {
            place_path(pc, path);
            pc.regs.si = data_segment::drive_call_path;
            pc.regs.dx.set_l(drive);
            int16_t error = dos_call(pc, dos_function::current_directory);
            take_directory(pc, path);
            return error;
        }
        case change_drive_and_directory: {
            if (drive != 0) {
                pc.regs.dx.set_l(uint8_t(drive - 1));
                int16_t error = dos_call(pc, dos_function::select_disk);
                if (error != 0) {
                    return error;
                }
            }
            place_path(pc, path);
            pc.regs.dx.x = data_segment::drive_call_path;
            return dos_call(pc, dos_function::change_directory);
        }
        case make_directory:
        case remove_directory:
            place_path(pc, path);
            pc.regs.dx.x = data_segment::drive_call_path;
            return dos_call(pc, function == make_directory ? dos_function::make_directory
                                                           : dos_function::remove_directory);
        default:
            return unknown_function_error;
    }
}

uint16_t segment_or_own(int16_t value) {
    return value == own_data_segment ? pc::layout::program_data : uint16_t(value);
}

void set_low(int16_t& target, uint8_t value) {
    target = int16_t((target & 0xFF00) | value);
}

}  // namespace

void drive_directory_call(pc::Pc& pc, int16_t& function, int16_t& drive, std::string& path,
                          int16_t& error) {
    pc::Registers saved = pc.regs;
    switch_critical_errors(pc, service_function::hook_critical_errors);
    error = directory_call(pc, function, uint8_t(drive), path);

    // Asked directly: the default drive is wanted also when the call failed.
    pc.regs.ax.set_h(dos_function::current_disk);
    pc.interrupt(dos_interrupt);
    drive = int16_t(pc.regs.ax.l() + 1);

    switch_critical_errors(pc, service_function::release_critical_errors);
    pc.regs = saved;
}

void call_interrupt(pc::Pc& pc, int16_t& ds, int16_t& error, int16_t& intno, int16_t& es,
                    int16_t& si, int16_t& di, int16_t& ah, int16_t& al, int16_t& bh, int16_t& bl,
                    int16_t& ch, int16_t& cl, int16_t& dh, int16_t& dl) {
    pc::Registers saved = pc.regs;
    switch_critical_errors(pc, service_function::hook_critical_errors);

    pc::Registers& r = pc.regs;
    r.bx.set(uint8_t(bh), uint8_t(bl));
    r.cx.set(uint8_t(ch), uint8_t(cl));
    r.dx.set(uint8_t(dh), uint8_t(dl));
    r.di = uint16_t(di);
    r.si = uint16_t(si);
    r.es = segment_or_own(es);
    r.ds = segment_or_own(ds);
    uint16_t ax = uint16_t((uint8_t(ah) << 8) | uint8_t(al));
    error = call_through_service(pc, service_function::any_interrupt, uint8_t(intno), ax);

    set_low(ah, r.ax.h());
    set_low(al, r.ax.l());
    set_low(bh, r.bx.h());
    set_low(bl, r.bx.l());
    set_low(ch, r.cx.h());
    set_low(cl, r.cx.l());
    set_low(dh, r.dx.h());
    set_low(dl, r.dx.l());
    di = int16_t(r.di);
    es = int16_t(r.es);

    switch_critical_errors(pc, service_function::release_critical_errors);
    pc.regs = saved;
}

}  // namespace voltab::dos
