#include "app/external_command.h"

#include "app/texts.h"
#include "core/tones.h"
#include "core/wait_key.h"
#include "dos/data_segment.h"
#include "dos/dos_functions.h"
#include "platform/pc/layout.h"
#include "window/colours.h"

namespace voltab::app {

namespace {

constexpr uint16_t psp_environment = 0x2C;
constexpr size_t environment_limit = 32768;

using dos::data_segment::exec_parameters;
using dos::data_segment::exec_program;
using dos::data_segment::exec_tail;
constexpr size_t max_tail = 126;  // a DOS command tail: length byte, 126 characters, CR

bool resize_program_block(pc::Pc& pc, uint16_t& paragraphs) {
    pc.regs.ax.set_h(dos::dos_function::resize_block);
    pc.regs.es = pc::layout::program_psp;
    pc.regs.bx.x = paragraphs;
    pc.interrupt(dos::dos_interrupt);
    paragraphs = pc.regs.bx.x;
    return !pc.regs.carry();
}

// Takes back the memory given to DOS before the child: all that is free after it (DOS
// refuses the first ask and answers with the most there is); false when DOS refused that too.
bool take_memory_back(pc::Pc& pc) {
    uint16_t paragraphs = 0xFFFF;
    return resize_program_block(pc, paragraphs) || resize_program_block(pc, paragraphs);
}

// DOS EXEC (load and execute) of `program` with `tail`; false when DOS refused.
bool exec(pc::Pc& pc, const std::string& program, const std::string& tail) {
    pc::Memory& mem = pc.memory;
    const uint16_t data = pc::layout::program_data;
    mem.write_string(data, exec_program, program);
    mem.write8(data, uint16_t(exec_program + program.size()), 0);
    mem.write8(data, exec_tail, uint8_t(tail.size()));
    mem.write_string(data, exec_tail + 1, tail);
    mem.write8(data, uint16_t(exec_tail + 1 + tail.size()), '\r');
    mem.write16(data, exec_parameters, 0);  // the child gets a copy of our environment
    mem.write_far(data, exec_parameters + 2, pc::FarPtr{data, exec_tail});
    mem.write_far(data, exec_parameters + 6, pc::FarPtr{0, 0});
    mem.write_far(data, exec_parameters + 10, pc::FarPtr{0, 0});

    pc.regs.ax.set(dos::dos_function::exec, 0);
    pc.regs.ds = data;
    pc.regs.dx.x = exec_program;
    pc.regs.es = data;
    pc.regs.bx.x = exec_parameters;
    pc.interrupt(dos::dos_interrupt);
    pc.regs.es = data;
    return !pc.regs.carry();
}

// What went wrong around the child, on row 25 until a key.
void report_on_row_25(core::System& sys, std::string_view message) {
    sys.console.set_colors(colour::bright_white, colour::red);
    sys.console.locate(25, 1);
    sound(sys.pc, core::no_meaning_tone);
    sys.console.print(message, console::LineEnd::no);
    sys.console.set_colors(colour::bright_white, colour::black);
    core::wait_key(sys);
}

}  // namespace

std::optional<std::string> dos_environment_value(core::System& sys, std::string_view name) {
    const pc::Memory& mem = sys.pc.memory;
    uint16_t segment = mem.read16(pc::layout::program_psp, psp_environment);
    if (segment == 0) {
        return std::nullopt;
    }
    size_t offset = 0;
    while (offset < environment_limit) {
        std::string entry = mem.read_asciiz(segment, uint16_t(offset), environment_limit - offset);
        if (entry.empty()) {
            break;
        }
        size_t eq = entry.find('=');
        if (eq != std::string::npos && std::string_view(entry).substr(0, eq) == name) {
            return entry.substr(eq + 1);
        }
        offset += entry.size() + 1;
    }
    return std::nullopt;
}

core::Place run_external_command(core::System& sys) {
    sys.console.set_colors(colour::bright_white, colour::black);
    std::string tail = "/C " + sys.command_line;
    if (tail.size() > max_tail) {
        tail.resize(max_tail);
    }
    auto comspec = dos_environment_value(sys, "COMSPEC");
    uint16_t keep = pc::layout::program_paragraphs;
    resize_program_block(sys.pc, keep);
    bool started = comspec && exec(sys.pc, *comspec, tail);
    bool memory_back = take_memory_back(sys.pc);
    if (!started) {
        report_on_row_25(sys, text::no_interpreter);
    }
    if (!memory_back) {
        report_on_row_25(sys, text::memory_not_back);
    }
    return core::Place::main_screen;
}

}  // namespace voltab::app
