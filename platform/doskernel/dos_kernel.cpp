#include "platform/doskernel/dos_kernel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "platform/dosbase/dos_errors.h"
#include "platform/dosbase/dos_numbers.h"
#include "platform/pc/layout.h"

namespace voltab::doskernel {

namespace {

constexpr uint16_t dos_version = 0x1E03;  // 3.30: AL major, AH minor
constexpr uint16_t success_47h = 0x0100;  // what DOS leaves in AX after 47h

namespace fn = dosbase::dos_function;

// Functions that read or change the current drive or a drive's current directory: the place
// the program started in must be known before them. (The others, the vectors above all,
// come before the drives have said where that is.)
bool uses_current_place(uint8_t function) {
    switch (function) {
        case fn::select_disk:
        case fn::current_disk:
        case fn::free_space:
        case fn::make_directory:
        case fn::remove_directory:
        case fn::change_directory:
        case fn::open:
        case fn::current_directory:
        case fn::exec:
            return true;
        default:
            return false;
    }
}

}  // namespace

DosKernel::DosKernel(pc::Pc& pc, console::Console& console, KernelOptions options)
    : pc_(pc),
      console_(console),
      options_(std::move(options)),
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
    std::vector<size_t> mapped;  // in the drives' order
    for (size_t i = 0; i < dosbase::drive_count; ++i) {
        if (mapping[i]) {
            drives_[i].mapped = true;
            mapped.push_back(i);
        }
    }
    // All helpers in one launch, so that they come up together: one a drive, one for the rest.
    std::vector<hostlink::Launched> helpers = helpers_->launch(mapped.size() + 1);
    size_t next = 0;
    for (size_t i : mapped) {
        drives_[i].host = std::make_unique<hostlink::DriveHost>(
            mapping[i]->host_path, helpers_.get(), options_.drive_timeout,
            hostlink::DriveHost::OnStuck::wait_it_out, std::move(helpers[next++]));
    }
    host_calls_ = std::make_unique<hostlink::DriveHost>(
        std::string(), helpers_.get(), options_.drive_timeout,
        hostlink::DriveHost::OnStuck::replace, std::move(helpers[next]));
    // Until the drives have said where the working directory lies: C:, or the first drive.
    current_drive_ = 2;
    if (!drives_[current_drive_].mapped) {
        for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
            if (drives_[i].mapped) {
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
    return drive < dosbase::drive_count ? dosbase::dos_string(drives_[drive].directory)
                                        : std::string();
}

pc::HandlerExit DosKernel::dispatch(pc::Pc& pc) {
    pc::Registers& r = pc.regs;
    if (uses_current_place(r.ax.h())) {
        settle_start();
    }
    // DOS runs with interrupts as its caller had them.
    r.set_interrupts((pc.stack_word(4) & pc::flag::interrupt) != 0);
    auto finish = [&r](uint16_t error) {
        r.set_carry(error != dosbase::dos_error::none);
        if (error != dosbase::dos_error::none) {
            r.ax.x = error;
        }
        return pc::HandlerExit::retf2;
    };
    auto path_at = [&pc](uint16_t segment, uint16_t offset) {
        return pc.memory.read_asciiz(segment, offset, dosbase::max_path_length + 1);
    };

    switch (r.ax.h()) {
        case fn::select_disk:
            r.ax.set_l(select_disk(r.dx.l()));
            return pc::HandlerExit::retf2;
        case fn::current_disk:
            r.ax.set_l(current_drive_);
            return pc::HandlerExit::retf2;
        case fn::set_transfer_area:
            transfer_area_ = pc::FarPtr{r.ds, r.dx.x};
            return pc::HandlerExit::retf2;
        case fn::get_transfer_area:
            r.es = transfer_area_.segment;
            r.bx.x = transfer_area_.offset;
            return pc::HandlerExit::retf2;
        case fn::get_version:
            r.ax.x = dos_version;
            r.bx.x = 0;
            r.cx.x = 0;
            return pc::HandlerExit::retf2;
        case fn::set_vector:
            // DOS reports nothing here; a vector with no handler behind it is refused, and
            // the carry flag says so.
            r.set_carry(!pc.set_vector(r.ax.l(), pc::FarPtr{r.ds, r.dx.x}));
            return pc::HandlerExit::retf2;
        case fn::get_vector: {
            pc::FarPtr v = pc.vector(r.ax.l());
            r.es = v.segment;
            r.bx.x = v.offset;
            return pc::HandlerExit::retf2;
        }
        case fn::free_space: {
            FreeSpace space;
            uint16_t result = free_space(r.dx.l(), space);
            if (result == 0) {
                r.ax.x = space.sectors_per_cluster;
                r.bx.x = space.free_clusters;
                r.cx.x = space.bytes_per_sector;
                r.dx.x = space.total_clusters;
            } else {
                r.ax.x = 0xFFFF;  // carry as DOS leaves it for an invalid drive
                if (result == dosbase::dos_error::fail_on_int24) {
                    r.set_carry(true);
                }
            }
            return pc::HandlerExit::retf2;
        }
        case fn::make_directory:
            return finish(make_directory(path_at(r.ds, r.dx.x)));
        case fn::remove_directory:
            return finish(remove_directory(path_at(r.ds, r.dx.x)));
        case fn::change_directory:
            return finish(change_directory(path_at(r.ds, r.dx.x)));
        case fn::open: {
            uint16_t handle = 0;
            uint16_t error = open_file(path_at(r.ds, r.dx.x), r.ax.l(), handle);
            if (error == 0) {
                r.ax.x = handle;
            }
            return finish(error);
        }
        case fn::close:
            return finish(close_file(r.bx.x));
        case fn::read: {
            std::string data;
            uint16_t error = read_file(r.bx.x, r.cx.x, data);
            if (error == 0) {
                pc.memory.write_string(r.ds, r.dx.x, data);
                r.ax.x = uint16_t(data.size());
            }
            return finish(error);
        }
        case fn::current_directory: {
            std::string directory;
            uint16_t error = get_current_directory(r.dx.l(), directory);
            if (error == 0) {
                // At most 63 characters and the 0: never past the caller's 64 bytes.
                pc.memory.write_string(r.ds, r.si, directory);
                pc.memory.write8(r.ds, uint16_t(r.si + directory.size()), 0);
                r.ax.x = success_47h;
            }
            return finish(error);
        }
        case fn::resize_block: {
            uint16_t paragraphs = r.bx.x;
            uint16_t error = resize_block(r.es, paragraphs);
            r.bx.x = paragraphs;
            return finish(error);
        }
        case fn::exec: {
            std::string program = path_at(r.ds, r.dx.x);
            pc::FarPtr tail_at = pc.memory.read_far(r.es, uint16_t(r.bx.x + 2));
            uint8_t length = pc.memory.read8(tail_at.segment, tail_at.offset);
            std::string tail =
                pc.memory.read_bytes(tail_at.segment, uint16_t(tail_at.offset + 1), length);
            return finish(exec(r.ax.l(), program, tail));
        }
        case fn::terminate:
            exit_code_ = r.ax.l();
            return pc::HandlerExit::retf2;
        case fn::child_return_code:
            r.ax.x = child_exit_code_;
            return finish(dosbase::dos_error::none);
        default:
            return finish(dosbase::dos_error::invalid_function);
    }
}

DosKernel::Drive* DosKernel::mapped_drive(uint8_t drive) {
    return drive < dosbase::drive_count && drives_[drive].mapped ? &drives_[drive] : nullptr;
}

DosKernel::Target DosKernel::target_of(std::string_view dos_path) const {
    const Target not_found{dosbase::dos_error::path_not_found, 0, {}};
    std::optional<dosbase::DrivePrefix> prefix = dosbase::split_drive(dos_path);
    if (!prefix) {
        return not_found;
    }
    uint8_t drive = prefix->drive.value_or(current_drive_);
    if (drive >= dosbase::drive_count || !drives_[drive].mapped) {
        return not_found;
    }
    std::optional<dosbase::DosPath> path =
        dosbase::normalize_dos_path(prefix->rest, drives_[drive].directory);
    if (!path) {
        return not_found;
    }
    return Target{0, drive, std::move(*path)};
}

}  // namespace voltab::doskernel
