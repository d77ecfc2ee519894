#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/pc.h"

// The direct video routines: character and attribute cells written straight into the text
// buffer, one cell per display retrace gap, and rectangles of cells copied out and back.
//
// Rows and columns are 1-based; a cell's place is its linear position (row - 1) * 80 +
// (col - 1), so a column outside 1..80 names a cell of a neighbouring row. Cells whose linear
// position falls outside 0..1999 lie off the screen: they are never read or written, though
// each still costs its retrace handshake. QSAVE stores `off_screen_cell` for them.
//
// Every call (but an empty text) asks the BIOS for the video mode (int 10h, AH = 0Fh): mode 7
// uses segment B000h and status port 3BAh, any other mode B800h and 3DAh. A mode that does not
// report 80 columns is not supported: the call then stops after the query and touches neither
// the ports nor the screen. AX and BX, which the query changes, are given back as they were.
// Only the low byte of a character or attribute argument is used. Nothing is allocated.
namespace voltab::video {

// What QSAVE leaves in a buffer word that stands for a cell off the screen.
inline constexpr uint16_t off_screen_cell = 0x0000;

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int screen_cells = screen_rows * screen_columns;

// Writes text into consecutive cells from (row, col), every cell in attr.
void QPRINT(pc::Pc& pc, int16_t row, int16_t col, std::string_view text, int16_t attr);

// Writes text on row starting at column (left + right) / 2 - length / 2; only the low bytes
// of left and right take part.
void QPRINTC(pc::Pc& pc, int16_t row, int16_t left, int16_t right, std::string_view text,
             int16_t attr);

// Fills height rows of width cells from (row, col) with ch in attr.
void QFILL(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, int16_t ch,
           int16_t attr);

// Copies the rectangle's cells into buffer[0 .. height * width - 1], top row first.
void QSAVE(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, uint16_t* buffer);

// Copies buffer[0 .. height * width - 1] back into the rectangle, top row first.
void QREST(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width,
           const uint16_t* buffer);

}  // namespace voltab::video
