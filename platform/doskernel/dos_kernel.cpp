#include "platform/doskernel/dos_kernel.h"

#include <algorithm>
#include <cerrno>

#include "platform/doskernel/dos_errors.h"
#include "platform/doskernel/dos_numbers.h"
#include "platform/pc/layout.h"

namespace voltab::doskernel {

namespace {

constexpr int critical_retries = 3;       // "retry" from int 24h, then the call fails
constexpr uint16_t dos_version = 0x1E03;  // 3.30: AL major, AH minor
constexpr uint16_t success_47h = 0x0100;  // what DOS leaves in AX after 47h

namespace fn = dos_function;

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

// The block device header BP:SI points at during int 24h: a harmless one, never called.
constexpr uint16_t no_next_device = 0xFFFF;
constexpr uint16_t device_units = 1;

}  // namespace

DosKernel::DosKernel(pc::Pc& pc, console::Console& console, KernelOptions options)
    : pc_(pc),
      console_(console),
      options_(std::move(options)),
      helpers_(options_.helpers),
      block_paragraphs_(uint16_t(pc::layout::memory_top - pc::layout::program_psp)) {
    if (!helpers_) {
        helpers_ = HelperProcess::start();
    }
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
    // All helpers in one launch, so that they come up together: one a drive, one for the rest.
    size_t mapped = size_t(
        std::count_if(drives_.begin(), drives_.end(), [](const Drive& d) { return d.mapped; }));
    std::vector<int> sockets =
        helpers_ ? helpers_->launch(mapped + 1) : std::vector<int>(mapped + 1, -1);
    size_t next = 0;
    for (Drive& d : drives_) {
        if (d.mapped) {
            d.link = std::make_unique<HelperLink>(sockets[next++], options_.drive_timeout);
        }
    }
    host_link_ = std::make_unique<HelperLink>(sockets[next], options_.drive_timeout);
    // Until the drives have said where the working directory lies: C:, or the first drive.
    current_drive_ = 2;
    if (!drives_[current_drive_].mapped) {
        for (uint8_t i = 0; i < drive_count; ++i) {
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

std::unique_ptr<HelperLink> DosKernel::new_link() {
    return std::make_unique<HelperLink>(helpers_ ? helpers_->launch_one() : -1,
                                        options_.drive_timeout);
}

void DosKernel::install() {
    pc_.install_handler(dos_entry, [this](pc::Pc& pc) { return dispatch(pc); });
    pc_.install_handler(default_critical_entry, [](pc::Pc& pc) {
        pc.regs.ax.set_l(uint8_t(CriticalAction::fail));
        return pc::HandlerExit::iret;
    });
    pc_.set_vector(dos_interrupt, dos_entry);
    pc_.set_vector(critical_error_interrupt, default_critical_entry);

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
    if (uses_current_place(r.ax.h())) {
        settle_start();
    }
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

WaitHooks DosKernel::wait_hooks() {
    WaitHooks hooks;
    // A slow drive keeps the program waiting: what it has drawn is shown meanwhile.
    hooks.on_slow = [this] { pc_.show_screen(); };
    if (pc::Attention* attention = pc_.attention()) {
        hooks.attention_fd = attention->attention_fd();
        hooks.on_attention = [attention] { attention->check_attention(); };
    }
    return hooks;
}

std::optional<HostReply> DosKernel::ask_drive(Drive& d, const HostRequest& request) {
    if (!d.link || d.link->gone()) {
        d.link = new_link();  // the helper ended: the next call gets a new one
    }
    std::optional<HelperLink::Ticket> ticket = d.link->send(request);
    if (!ticket) {
        return std::nullopt;
    }
    std::optional<HostReply> reply;
    try {
        reply = d.link->wait(*ticket, wait_hooks());
    } catch (...) {
        d.link->forget(*ticket);
        throw;
    }
    if (!reply) {
        d.link->forget(*ticket);
    }
    return reply;
}

bool DosKernel::fresh(const Survey& s, HelperLink::Clock::time_point now) const {
    return s.ticket && !s.used && now - s.asked <= options_.drive_timeout;
}

void DosKernel::ask_all(SurveyKind kind) {
    const auto now = HelperLink::Clock::now();
    for (Drive& d : drives_) {
        if (!d.mapped) {
            continue;
        }
        Survey& s = kind == SurveyKind::probe ? d.probe : d.space;
        if (fresh(s, now)) {
            continue;
        }
        if (!d.link || d.link->gone()) {
            d.link = new_link();
        }
        if (s.ticket) {
            d.link->forget(*s.ticket);
        }
        HostRequest request;
        request.kind = kind == SurveyKind::probe ? RequestKind::probe : RequestKind::space;
        request.root = d.root;
        s.ticket = d.link->send(request);  // nothing for a stuck drive: not ready at once
        s.asked = now;
        s.used = false;
    }
}

void DosKernel::survey_drives() {
    ask_all(SurveyKind::probe);
    ask_all(SurveyKind::space);
}

std::optional<HostReply> DosKernel::surveyed(Drive& d, SurveyKind kind) {
    Survey& s = kind == SurveyKind::probe ? d.probe : d.space;
    if (!fresh(s, HelperLink::Clock::now())) {
        ask_all(kind);
    }
    if (!s.ticket) {
        return std::nullopt;
    }
    s.used = true;
    return d.link->wait(*s.ticket, wait_hooks());
}

HostReply DosKernel::on_drive(uint8_t drive, CriticalArea area, bool write,
                              const std::function<std::optional<HostReply>(int attempt)>& ask) {
    for (int attempt = 0;; ++attempt) {
        std::optional<HostReply> reply = ask(attempt);
        HostReply outcome;
        if (reply) {
            outcome = std::move(*reply);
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
            HostReply failed;
            failed.dos_code = dos_error::fail_on_int24;
            return failed;
        }
    }
}

HelperLink& DosKernel::host_link() {
    if (!host_link_ || host_link_->gone() || host_link_->stuck()) {
        host_link_ = new_link();  // a stuck helper is left to its call; it ends after it
    }
    return *host_link_;
}

std::optional<HostReply> DosKernel::ask_host(const HostRequest& request) {
    HelperLink& link = host_link();
    std::optional<HelperLink::Ticket> ticket = link.send(request);
    if (!ticket) {
        return std::nullopt;
    }
    std::optional<HostReply> reply = link.wait(*ticket, wait_hooks());
    if (!reply) {
        link.forget(*ticket);
    }
    return reply;
}

void DosKernel::ask_start_directory() {
    if (options_.host_cwd.empty()) {
        start_settled_ = true;
        return;
    }
    for (Drive& d : drives_) {
        if (d.mapped) {
            HostRequest request;
            request.kind = RequestKind::start_directory;
            request.root = d.root;
            request.text = options_.host_cwd;
            d.start = d.link->send(request);
        }
    }
}

void DosKernel::settle_start() {
    if (start_settled_) {
        return;
    }
    start_settled_ = true;
    // The drive whose real root is the longest one holding the working directory; the first
    // such drive on a tie. A drive that does not answer in time takes no part.
    std::optional<uint8_t> best;
    uint64_t best_length = 0;
    DosPath best_directory;
    for (uint8_t i = 0; i < drive_count; ++i) {
        Drive& d = drives_[i];
        if (!d.start) {
            continue;
        }
        std::optional<HostReply> reply = d.link->wait(*d.start, wait_hooks());
        if (!reply) {
            d.link->forget(*d.start);
        }
        d.start.reset();
        if (!reply || reply->found != Found::yes || reply->numbers.empty()) {
            continue;
        }
        if (!best || reply->numbers[0] > best_length) {
            best = i;
            best_length = reply->numbers[0];
            best_directory = reply->words;
        }
    }
    if (best) {
        current_drive_ = *best;
        drives_[*best].directory = std::move(best_directory);
    }
}

}  // namespace voltab::doskernel
