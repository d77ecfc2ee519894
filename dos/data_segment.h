#pragma once

#include <cstdint>

// The program's data segment (pc::layout::program_data): where each routine that hands DOS a
// string or a buffer keeps it. Areas of one routine at a time; none overlaps another.
namespace voltab::dos::data_segment {

// The drive report's description file: its name, then the 128-byte read buffer.
inline constexpr uint16_t notes_name = 0xC000;
inline constexpr uint16_t notes_name_size = 0x0100;
inline constexpr uint16_t notes_buffer = 0xC100;
inline constexpr uint16_t notes_buffer_size = 128;
// drive_directory_call's path.
inline constexpr uint16_t drive_call_path = 0xD000;
inline constexpr uint16_t drive_call_path_size = 0x0100;
// An external command: EXEC's parameter block, the command tail, the interpreter's name.
inline constexpr uint16_t exec_parameters = 0xE000;
inline constexpr uint16_t exec_tail = 0xE100;
inline constexpr uint16_t exec_program = 0xE200;

static_assert(notes_name + notes_name_size <= notes_buffer);
static_assert(notes_buffer + notes_buffer_size <= drive_call_path);
static_assert(drive_call_path + drive_call_path_size <= exec_parameters);

}  // namespace voltab::dos::data_segment
