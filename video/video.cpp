/*
 * Writes, fills, saves and restores text cells directly in video memory. The print calls share
 * print_at and the rectangle calls share for_each_cell; both first ask video_target where the
 * cells are, then wait in retrace_handshake before each cell. QSAVE and QREST number the cells
 * alike, so a saved buffer goes back with the same rectangle.
 */
#include "video/video.h"

#include "video/video_target.h"

namespace voltab::video {

namespace {

// Writes a text cell by cell, character byte then attribute byte after one handshake each.
void print_at(pc::Pc& pc, int16_t row, int16_t col, std::string_view text, int16_t attr) {
    // The query comes before cli, so giving up on an unsupported mode leaves the interrupt flag
    // alone.
    std::optional<VideoTarget> target = video_target(pc);
    if (!target) {
        return;
    }
    int32_t position = linear_position(row, col);
    pc.cli();
    for (char c : text) {
        retrace_handshake(pc, target->status_port);
        if (on_screen(position)) {
            uint16_t offset = cell_offset(position);
            pc.memory.write8(target->segment, offset, uint8_t(c));
            pc.memory.write8(target->segment, uint16_t(offset + 1), uint8_t(attr));
        }
        // Advances past off-screen characters too: text from row 1, column -1 starts at position
        // -2, so its third character lands in the top-left cell.
        ++position;
    }
    pc.sti();
}

// Runs `access(segment, offset, index, on_screen)` for every cell of a rectangle right after
// its handshake, rows 80 cells apart; index counts the rectangle's cells from 0, and offset
// means nothing when on_screen is false. Interrupts are held off for each row and served
// between rows.
template <typename Access>
void for_each_cell(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width,
                   Access access) {
    std::optional<VideoTarget> target = video_target(pc);
    if (!target) {
        return;
    }
    int32_t row_start = linear_position(row, col);
    size_t index = 0;
    for (int16_t r = 0; r < height; ++r) {
        pc.cli();
        for (int16_t c = 0; c < width; ++c) {
            retrace_handshake(pc, target->status_port);
            int32_t position = row_start + c;
            // The offset is computed even off the screen, where position 2000 gives 4000, just
            // past the last cell, so the callback must test the flag before touching memory.
            access(target->segment, cell_offset(position), index, on_screen(position));
            ++index;
        }
        pc.sti();
        row_start += screen_columns;
    }
}

}  // namespace

void QPRINT(pc::Pc& pc, int16_t row, int16_t col, std::string_view text, int16_t attr) {
    if (text.empty()) {
        return;
    }
    print_at(pc, row, col, text, attr);
}

void QPRINTC(pc::Pc& pc, int16_t row, int16_t left, int16_t right, std::string_view text,
             int16_t attr) {
    if (text.empty()) {
        return;
    }
    // The sum is taken in int, so it cannot wrap at 255. With left 10, right 70 and five
    // characters, mid is 40, half is 2 and the text fills columns 38 to 42.
    int mid = (int(uint8_t(left)) + int(uint8_t(right))) / 2;
    int half = int(text.size() / 2);
    print_at(pc, row, int16_t(mid - half), text, attr);
}

void QFILL(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, int16_t ch,
           int16_t attr) {
    // Character in the low byte, attribute in the high byte: ch 65 in attr 7 gives 0x0741.
    uint16_t cell = uint16_t((uint8_t(attr) << 8) | uint8_t(ch));
    for_each_cell(pc, row, col, height, width,
                  [&](uint16_t segment, uint16_t offset, size_t, bool visible) {
                      if (visible) {
                          pc.memory.write16(segment, offset, cell);
                      }
                  });
}

void QSAVE(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, uint16_t* buffer) {
    for_each_cell(pc, row, col, height, width,
                  [&](uint16_t segment, uint16_t offset, size_t index, bool visible) {
                      buffer[index] = visible ? pc.memory.read16(segment, offset) : off_screen_cell;
                  });
}

void QREST(pc::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width,
           const uint16_t* buffer) {
    for_each_cell(pc, row, col, height, width,
                  [&](uint16_t segment, uint16_t offset, size_t index, bool visible) {
                      // A skipped cell still uses up its index, which keeps the later cells
                      // matched to their words.
                      if (visible) {
                          pc.memory.write16(segment, offset, buffer[index]);
                      }
                  });
}

}  // namespace voltab::video
