#include "platform/doskernel/dos_kernel.h"

#include <algorithm>
#include <array>

#include "platform/dosbase/dos_errors.h"
#include "platform/dosbase/dos_numbers.h"
#include "platform/pc/layout.h"

namespace voltab::doskernel {

namespace fn = dosbase::dos_function;

// Functions that read or change the current drive or a drive's current directory wait for the
// place the program started in. (The others, the vectors above all, come before the drives
// have said where that is.)
const DosKernel::Function DosKernel::functions_[] = {
    {fn::select_disk, true, &DosKernel::on_select_disk},
    {fn::current_disk, true, &DosKernel::on_current_disk},
    {fn::set_transfer_area, false, &DosKernel::on_set_transfer_area},
    {fn::get_transfer_area, false, &DosKernel::on_get_transfer_area},
    {fn::get_version, false, &DosKernel::on_get_version},
    {fn::set_vector, false, &DosKernel::on_set_vector},
    {fn::get_vector, false, &DosKernel::on_get_vector},
    {fn::free_space, true, &DosKernel::on_free_space},
    {fn::make_directory, true, &DosKernel::on_make_directory},
    {fn::remove_directory, true, &DosKernel::on_remove_directory},
    {fn::change_directory, true, &DosKernel::on_change_directory},
    {fn::open, true, &DosKernel::on_open},
    {fn::close, false, &DosKernel::on_close},
    {fn::read, false, &DosKernel::on_read},
    {fn::current_directory, true, &DosKernel::on_current_directory},
    {fn::resize_block, false, &DosKernel::on_resize_block},
    {fn::exec, true, &DosKernel::on_exec},
    {fn::terminate, false, &DosKernel::on_terminate},
    {fn::child_return_code, false, &DosKernel::on_child_return_code},
    {fn::extended_error, false, &DosKernel::on_extended_error},
};

DosKernel::DosKernel(pc::Pc& pc, console::Console& console, KernelOptions options)
    : pc_(pc),
      console_(console),
      options_(std::move(options)),
      context_(pc, options_.utf8_text_as_cp437),
      helpers_(options_.helpers),
      block_paragraphs_(uint16_t(pc::layout::memory_top - pc::layout::program_psp)) {
    if (!helpers_) {
        helpers_ = std::make_shared<hostlink::NoHelpers>();  // every drive not ready
    }
    if (!options_.environment.contains("COMSPEC")) {
        options_.environment["COMSPEC"] = std::string(default_comspec);
    }
    // A letter given twice: the last mapping holds.
    std::array<const DriveMapping*, dosbase::drive_count> mapping{};
    for (const DriveMapping& m : options_.drives) {
        char letter = dosbase::ascii_upper(m.letter);
        if (letter >= 'A' && letter <= 'Z') {
            mapping[size_t(letter - 'A')] = &m;
        }
    }
    const size_t mapped =
        size_t(std::count_if(mapping.begin(), mapping.end(),
                             [](const DriveMapping* m) { return m != nullptr && !m->unmounted; }));
    // All helpers in one launch, so that they come up together: one a drive, one for the rest.
    std::vector<hostlink::Launched> helpers = helpers_->launch(mapped + 1);
    size_t next = 0;
    for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
        if (mapping[i] && mapping[i]->unmounted) {
            // A share that is not mounted has no helper: every call on it is not ready at once.
            unmounted_[i] = true;
            drives_[i] = std::make_unique<Drive>(i, *mapping[i], context_, nullptr,
                                                 options_.deadline, hostlink::Launched{});
        } else if (mapping[i]) {
            drives_[i] = std::make_unique<Drive>(i, *mapping[i], context_, helpers_.get(),
                                                 options_.deadline, std::move(helpers[next++]));
        }
    }
    host_calls_ = std::make_unique<hostlink::HelperChannel>(
        helpers_.get(), options_.deadline, hostlink::HelperChannel::OnStuck::replace,
        std::move(helpers[next]));
    // Until the drives have said where the working directory lies: C:, or the first drive.
    current_drive_ = 2;
    if (!drives_[current_drive_]) {
        for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
            if (drives_[i]) {
                current_drive_ = i;
                break;
            }
        }
    }
    ask_start_directory();
}

DosKernel::~DosKernel() {
    for (uint16_t h = 0; h < FileTable::handle_limit; ++h) {
        if (files_.find(h)) {
            close_file(h);
        }
    }
}

void DosKernel::set_interpreter(interpreter::CommandInterpreter* interpreter) {
    interpreter_ = interpreter;
}

std::string DosKernel::current_directory(uint8_t drive) const {
    return drive < dosbase::drive_count && drives_[drive]
               ? dosbase::dos_string(drives_[drive]->directory())
               : std::string();
}

pc::HandlerExit DosKernel::dispatch(pc::Pc& pc) {
    pc::Registers& r = pc.regs;
    // DOS runs with interrupts as its caller had them.
    r.set_interrupts((pc.stack_word(4) & pc::flag::interrupt) != 0);
    auto it = std::find_if(std::begin(functions_), std::end(functions_),
                           [&](const Function& f) { return f.number == r.ax.h(); });
    if (it == std::end(functions_)) {
        r.set_carry(true);
        r.ax.x = dosbase::dos_error::invalid_function;
        return pc::HandlerExit::retf2;
    }
    if (it->uses_current_place) {
        settle_start();
    }
    (this->*(it->handler))(r);
    return pc::HandlerExit::retf2;
}

Drive* DosKernel::mapped_drive(uint8_t drive) {
    return drive < dosbase::drive_count ? drives_[drive].get() : nullptr;
}

DosKernel::Target DosKernel::target_of(std::string_view dos_path) {
    const Target not_found{dosbase::dos_error::path_not_found, nullptr, {}};
    std::optional<dosbase::DrivePrefix> prefix = dosbase::split_drive(dos_path);
    if (!prefix) {
        return not_found;
    }
    Drive* drive = mapped_drive(prefix->drive.value_or(current_drive_));
    if (!drive) {
        return not_found;
    }
    std::optional<dosbase::DosPath> path =
        dosbase::normalize_dos_path(prefix->rest, drive->directory());
    if (!path) {
        return not_found;
    }
    return Target{0, drive, std::move(*path)};
}

}  // namespace voltab::doskernel
