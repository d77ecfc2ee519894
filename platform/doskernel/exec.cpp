// Memory and processes: 4Ah resize the program's block, 4Bh EXEC of the command interpreter.
#include "platform/dosbase/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/layout.h"

namespace voltab::doskernel {

namespace {

constexpr uint8_t exec_load_and_run = 0;
// What the command interpreter needs free to start (paragraphs).
constexpr uint16_t interpreter_paragraphs = 0x0400;
constexpr uint16_t all_paragraphs = uint16_t(pc::layout::memory_top - pc::layout::program_psp);

// Two program names that DOS would take for the same file.
bool same_program(std::string_view a, std::string_view b) {
    auto normal = [](std::string_view name) {
        std::string out = dosbase::ascii_upper(name);
        for (char& c : out) {
            if (c == '/') {
                c = '\\';
            }
        }
        return out;
    };
    return normal(a) == normal(b);
}

}  // namespace

// One block: the program's, from its PSP up to at most the top of conventional memory.
uint16_t DosKernel::resize_block(uint16_t segment, uint16_t& paragraphs) {
    if (segment != pc::layout::program_psp) {
        return dosbase::dos_error::invalid_block;
    }
    if (paragraphs > all_paragraphs) {
        paragraphs = all_paragraphs;  // the largest the block can grow to
        return dosbase::dos_error::insufficient_memory;
    }
    block_paragraphs_ = paragraphs;
    return dosbase::dos_error::none;
}

std::optional<std::string> DosKernel::environment_value(std::string_view name) const {
    auto it = options_.environment.find(std::string(name));
    return it == options_.environment.end() ? std::nullopt : std::optional(it->second);
}

uint16_t DosKernel::exec(uint8_t mode, const std::string& program, const std::string& tail) {
    if (mode != exec_load_and_run) {
        return dosbase::dos_error::invalid_function;
    }
    std::optional<std::string> comspec = environment_value("COMSPEC");
    if (!interpreter_ || !comspec || !same_program(program, *comspec)) {
        return dosbase::dos_error::file_not_found;
    }
    if (all_paragraphs - block_paragraphs_ < interpreter_paragraphs) {
        return dosbase::dos_error::insufficient_memory;
    }
    int code = interpreter_->run(tail);
    child_exit_code_ = uint8_t(code);
    return dosbase::dos_error::none;
}

}  // namespace voltab::doskernel
