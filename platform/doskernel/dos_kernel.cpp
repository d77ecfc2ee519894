#include "platform/doskernel/dos_kernel.h"

#include <cerrno>
#include <filesystem>

#include "platform/doskernel/dos_errors.h"
#include "platform/pc/layout.h"

namespace voltab::doskernel {

namespace {

constexpr uint8_t int_dos = 0x21;
constexpr int critical_retries = 3;       // "retry" from int 24h, then the call fails
constexpr uint16_t dos_version = 0x1E03;  // 3.30: AL major, AH minor
constexpr uint16_t success_47h = 0x0100;  // what DOS leaves in AX after 47h

namespace fn {
constexpr uint8_t select_disk = 0x0E;
constexpr uint8_t current_disk = 0x19;
constexpr uint8_t set_transfer_area = 0x1A;
constexpr uint8_t set_vector = 0x25;
constexpr uint8_t get_transfer_area = 0x2F;
constexpr uint8_t get_version = 0x30;
constexpr uint8_t get_vector = 0x35;
constexpr uint8_t free_space = 0x36;
constexpr uint8_t make_directory = 0x39;
constexpr uint8_t remove_directory = 0x3A;
constexpr uint8_t change_directory = 0x3B;
constexpr uint8_t open = 0x3D;
constexpr uint8_t close = 0x3E;
constexpr uint8_t read = 0x3F;
constexpr uint8_t current_directory = 0x47;
constexpr uint8_t resize_block = 0x4A;
constexpr uint8_t exec = 0x4B;
constexpr uint8_t terminate = 0x4C;
constexpr uint8_t child_return_code = 0x4D;
}  // namespace fn

// The block device header BP:SI points at during int 24h: a harmless one, never called.
constexpr uint16_t no_next_device = 0xFFFF;
constexpr uint16_t device_units = 1;

}  // namespace

DosKernel::DosKernel(pc::Pc& pc, console::Console& console, KernelOptions options)
    : pc_(pc),
      console_(console),
      options_(std::move(options)),
      fs_(options_.host_fs ? options_.host_fs : real_host_fs()),
      block_paragraphs_(uint16_t(pc::layout::memory_top - pc::layout::program_psp)),
      host_worker_(options_.drive_timeout, threads_) {
    if (!options_.environment.contains("COMSPEC")) {
        options_.environment["COMSPEC"] = std::string(default_comspec);
    }
    for (const DriveMapping& m : options_.drives) {
        char letter = ascii_upper(m.letter);
        if (letter < 'A' || letter > 'Z') {
            continue;
        }
        Drive& d = drives_[size_t(letter - 'A')];
        d.mapped = true;
        d.root = m.host_path;
    }
    choose_start_directory();
}

DosKernel::~DosKernel() {
    for (uint16_t h = 0; h < FileTable::handle_limit; ++h) {
        if (!files_.find(h)) {
            continue;
        }
        close_file(h);
    }
}

void DosKernel::install() {
    pc_.install_handler(dos_entry, [this](pc::Pc& pc) { return dispatch(pc); });
    pc_.install_handler(default_critical_entry, [](pc::Pc& pc) {
        pc.regs.ax.set_l(uint8_t(CriticalAction::fail));
        return pc::HandlerExit::iret;
    });
    pc_.set_vector(int_dos, dos_entry);
    pc_.set_vector(int_critical_error, default_critical_entry);

    pc::Memory& mem = pc_.memory;
    mem.write_far(device_header.segment, device_header.offset, {no_next_device, no_next_device});
    mem.write16(device_header.segment, uint16_t(device_header.offset + 4), 0);  // block device
    mem.write8(device_header.segment, uint16_t(device_header.offset + 10), device_units);

    // The environment block: NAME=value strings, an empty one, then no program name.
    uint16_t offset = 0;
    for (const auto& [name, value] : options_.environment) {
        std::string entry = name + "=" + value;
        mem.write_string(environment_segment, offset, entry);
        offset = uint16_t(offset + entry.size());
        mem.write8(environment_segment, offset++, 0);
    }
    mem.write8(environment_segment, offset++, 0);
    mem.write16(environment_segment, offset, 0);

    // The program's PSP: INT 20h, the top of its memory, its environment.
    constexpr uint16_t psp_memory_top = 0x02;
    constexpr uint16_t psp_environment = 0x2C;
    constexpr uint16_t psp_default_transfer_area = 0x80;
    mem.write8(pc::layout::program_psp, 0, 0xCD);
    mem.write8(pc::layout::program_psp, 1, 0x20);
    mem.write16(pc::layout::program_psp, psp_memory_top, pc::layout::memory_top);
    mem.write16(pc::layout::program_psp, psp_environment, environment_segment);
    transfer_area_ = pc::FarPtr{pc::layout::program_psp, psp_default_transfer_area};
}

void DosKernel::set_interpreter(CommandInterpreter* interpreter) {
    interpreter_ = interpreter;
}

std::string DosKernel::current_directory(uint8_t drive) const {
    return drive < drive_count ? dos_string(drives_[drive].directory) : std::string();
}

pc::HandlerExit DosKernel::dispatch(pc::Pc& pc) {
    pc::Registers& r = pc.regs;
    // DOS runs with interrupts as its caller had them.
    r.set_interrupts((pc.stack_word(4) & pc::flag::interrupt) != 0);
    auto finish = [&r](uint16_t error) {
        r.set_carry(error != dos_error::none);
        if (error != dos_error::none) {
            r.ax.x = error;
        }
        return pc::HandlerExit::retf2;
    };
    auto path_at = [&pc](uint16_t segment, uint16_t offset) {
        return pc.memory.read_asciiz(segment, offset, max_path_length + 1);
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
                if (result == dos_error::fail_on_int24) {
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
            return finish(dos_error::none);
        default:
            return finish(dos_error::invalid_function);
    }
}

DosKernel::Drive* DosKernel::mapped_drive(uint8_t drive) {
    return drive < drive_count && drives_[drive].mapped ? &drives_[drive] : nullptr;
}

std::function<void()> DosKernel::on_slow_call() {
    // A slow drive keeps the program waiting: what it has drawn is shown meanwhile.
    return [this] { pc_.show_screen(); };
}

DriveWorker& DosKernel::worker_of(Drive& d) {
    if (!d.worker) {
        d.worker = std::make_unique<DriveWorker>(options_.drive_timeout, threads_, on_slow_call());
    }
    return *d.worker;
}

std::variant<DosKernel::Target, uint16_t> DosKernel::target_of(std::string_view dos_path) const {
    std::optional<DrivePrefix> prefix = split_drive(dos_path);
    if (!prefix) {
        return dos_error::path_not_found;
    }
    uint8_t drive = prefix->drive.value_or(current_drive_);
    if (drive >= drive_count || !drives_[drive].mapped) {
        return dos_error::path_not_found;
    }
    std::optional<DosPath> path = normalize_dos_path(prefix->rest, drives_[drive].directory);
    if (!path) {
        return dos_error::path_not_found;
    }
    return Target{drive, std::move(*path)};
}

HostOutcome DosKernel::on_drive(
    uint8_t drive, CriticalArea area, bool write,
    const std::function<HostOutcome(HostFs&, const std::string& root)>& call) {
    Drive& d = drives_[drive];
    for (int attempt = 0;; ++attempt) {
        auto slot = std::make_shared<HostOutcome>();
        bool finished =
            worker_of(d).run([slot, call, fs = fs_, root = d.root] { *slot = call(*fs, root); });
        HostOutcome outcome;
        if (finished) {
            outcome = std::move(*slot);
        } else {
            outcome.fault = ETIMEDOUT;  // past the deadline, or still stuck from before
        }
        if (outcome.fault == 0) {
            return outcome;
        }
        uint8_t code = critical_code_of(outcome.fault);
        // Ignore and abort are not offered to a program that asked: both fail the call.
        CriticalAction action = issue_critical_error(pc_, drive, code, area, write, device_header);
        if (action != CriticalAction::retry || attempt >= critical_retries) {
            HostOutcome failed;
            failed.dos_code = dos_error::fail_on_int24;
            return failed;
        }
    }
}

void DosKernel::choose_start_directory() {
    uint8_t fallback = 2;
    if (!drives_[fallback].mapped) {
        for (uint8_t i = 0; i < drive_count; ++i) {
            if (drives_[i].mapped) {
                fallback = i;
                break;
            }
        }
    }
    current_drive_ = fallback;

    std::string cwd = std::filesystem::path(options_.host_cwd).lexically_normal().string();
    std::optional<uint8_t> best;
    size_t best_length = 0;
    for (uint8_t i = 0; i < drive_count; ++i) {
        if (!drives_[i].mapped) {
            continue;
        }
        std::string root = std::filesystem::path(drives_[i].root).lexically_normal().string();
        if (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        if (path_within(cwd, root) && (!best || root.size() > best_length)) {
            best = i;
            best_length = root.size();
        }
    }
    if (!best || cwd.empty()) {
        return;
    }
    current_drive_ = *best;

    DosPath components;
    std::string rest = cwd.substr(best_length);
    for (const auto& part : std::filesystem::path(rest)) {
        std::string name = part.string();
        if (name.empty() || name == "/") {
            continue;
        }
        if (!dos_expressible_name(name)) {
            return;
        }
        components.push_back(ascii_upper(name));
    }
    if (components.empty() || dos_string(components).size() > max_directory_length) {
        return;
    }
    // The DOS spelling must lead back to the same directory (no other entry that matches
    // first, no link out of the drive).
    auto same = std::make_shared<bool>(false);
    Drive& d = drives_[*best];
    bool finished = worker_of(d).run([same, fs = fs_, root = d.root, components, cwd] {
        Lookup l = lookup_host(*fs, root, components);
        std::string real_cwd;
        *same = l.found == Found::yes && S_ISDIR(l.st.st_mode) &&
                fs->real_path(cwd, real_cwd) == 0 && real_cwd == l.host_path;
    });
    if (finished && *same) {
        d.directory = components;
    }
}

}  // namespace voltab::doskernel
