// The registers of each int 21h function, in and out of its service.
#include "platform/dosbase/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

namespace {

constexpr uint16_t dos_version = 0x1E03;  // 3.30: AL major, AH minor
constexpr uint16_t success_47h = 0x0100;  // what DOS leaves in AX after 47h
constexpr uint16_t invalid_drive_36h = 0xFFFF;

}  // namespace

void DosKernel::finish_call(pc::Registers& r, uint16_t error) {
    r.set_carry(error != dosbase::dos_error::none);
    if (error != dosbase::dos_error::none) {
        r.ax.x = error;
        last_error_ = dosbase::extended_error_of(error, context_.last_fault());
    }
}

std::string DosKernel::path_at(uint16_t segment, uint16_t offset) const {
    return pc_.memory.read_asciiz(segment, offset, dosbase::max_path_length + 1);
}

void DosKernel::on_select_disk(pc::Registers& r) {
    r.ax.set_l(select_disk(r.dx.l()));
}

void DosKernel::on_current_disk(pc::Registers& r) {
    r.ax.set_l(current_drive_);
}

void DosKernel::on_set_transfer_area(pc::Registers& r) {
    transfer_area_ = pc::FarPtr{r.ds, r.dx.x};
}

void DosKernel::on_get_transfer_area(pc::Registers& r) {
    r.es = transfer_area_.segment;
    r.bx.x = transfer_area_.offset;
}

void DosKernel::on_get_version(pc::Registers& r) {
    r.ax.x = dos_version;
    r.bx.x = 0;
    r.cx.x = 0;
}

void DosKernel::on_set_vector(pc::Registers& r) {
    // DOS reports nothing here; a vector with no handler behind it is refused, and the carry
    // flag says so.
    r.set_carry(!pc_.set_vector(r.ax.l(), pc::FarPtr{r.ds, r.dx.x}));
}

void DosKernel::on_get_vector(pc::Registers& r) {
    pc::FarPtr v = pc_.vector(r.ax.l());
    r.es = v.segment;
    r.bx.x = v.offset;
}

void DosKernel::on_free_space(pc::Registers& r) {
    FreeSpace space;
    uint16_t result = free_space(r.dx.l(), space);
    if (result == 0) {
        r.ax.x = space.sectors_per_cluster;
        r.bx.x = space.free_clusters;
        r.cx.x = space.bytes_per_sector;
        r.dx.x = space.total_clusters;
        return;
    }
    r.ax.x = invalid_drive_36h;  // carry as DOS leaves it for an invalid drive
    if (result == dosbase::dos_error::fail_on_int24) {
        r.set_carry(true);
        last_error_ = dosbase::extended_error_of(result, context_.last_fault());
    }
}

void DosKernel::on_make_directory(pc::Registers& r) {
    finish_call(r, make_directory(path_at(r.ds, r.dx.x)));
}

void DosKernel::on_remove_directory(pc::Registers& r) {
    finish_call(r, remove_directory(path_at(r.ds, r.dx.x)));
}

void DosKernel::on_change_directory(pc::Registers& r) {
    finish_call(r, change_directory(path_at(r.ds, r.dx.x)));
}

void DosKernel::on_open(pc::Registers& r) {
    uint16_t handle = 0;
    uint16_t error = open_file(path_at(r.ds, r.dx.x), r.ax.l(), handle);
    if (error == 0) {
        r.ax.x = handle;
    }
    finish_call(r, error);
}

void DosKernel::on_close(pc::Registers& r) {
    finish_call(r, close_file(r.bx.x));
}

void DosKernel::on_read(pc::Registers& r) {
    std::string data;
    uint16_t error = read_file(r.bx.x, r.cx.x, data);
    if (error == 0) {
        pc_.memory.write_string(r.ds, r.dx.x, data);
        r.ax.x = uint16_t(data.size());
    }
    finish_call(r, error);
}

void DosKernel::on_current_directory(pc::Registers& r) {
    std::string directory;
    uint16_t error = get_current_directory(r.dx.l(), directory);
    if (error == 0) {
        // At most 63 characters and the 0: never past the caller's 64 bytes.
        pc_.memory.write_string(r.ds, r.si, directory);
        pc_.memory.write8(r.ds, uint16_t(r.si + directory.size()), 0);
        r.ax.x = success_47h;
    }
    finish_call(r, error);
}

void DosKernel::on_resize_block(pc::Registers& r) {
    uint16_t paragraphs = r.bx.x;
    uint16_t error = resize_block(r.es, paragraphs);
    r.bx.x = paragraphs;
    finish_call(r, error);
}

void DosKernel::on_exec(pc::Registers& r) {
    std::string program = path_at(r.ds, r.dx.x);
    pc::FarPtr tail_at = pc_.memory.read_far(r.es, uint16_t(r.bx.x + 2));
    uint8_t length = pc_.memory.read8(tail_at.segment, tail_at.offset);
    std::string tail = pc_.memory.read_bytes(tail_at.segment, uint16_t(tail_at.offset + 1), length);
    finish_call(r, exec(r.ax.l(), program, tail));
}

void DosKernel::on_terminate(pc::Registers& r) {
    exit_code_ = r.ax.l();
}

void DosKernel::on_extended_error(pc::Registers& r) {
    r.ax.x = last_error_.code;
    r.bx.set(last_error_.error_class, last_error_.action);
    r.cx.set_h(last_error_.locus);
}

void DosKernel::on_child_return_code(pc::Registers& r) {
    r.ax.x = child_exit_code_;
    finish_call(r, dosbase::dos_error::none);
}

}  // namespace voltab::doskernel
