// Bytes the terminal sends for the main screen: a full frame, and a change of one row (the
// menu highlight moving), measured on a pseudo-terminal of 80 x 25 with xterm-256color.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/pc/clock.h"
#include "platform/pc/pc.h"
#include "platform/terminal/terminal.h"

namespace {

using voltab::pc::Pc;

constexpr uint16_t video = voltab::pc::seg::color_video;
constexpr uint8_t grey_on_black = 0x07;
constexpr uint8_t white_on_blue = 0x1F;
constexpr uint8_t cyan_on_blue = 0x1B;
constexpr uint8_t yellow_on_blue = 0x1E;
constexpr uint8_t yellow_on_magenta = 0x5E;

void put(Pc& pc, int row, int column, uint8_t ch, uint8_t attr) {
    pc.memory.write16(video, uint16_t(((row - 1) * 80 + column - 1) * 2),
                      uint16_t(ch | (attr << 8)));
}

void text(Pc& pc, int row, int column, std::string_view s, uint8_t attr) {
    for (size_t i = 0; i < s.size(); ++i) {
        put(pc, row, column + int(i), uint8_t(s[i]), attr);
    }
}

void window(Pc& pc, int top, int left, int height, int width, uint8_t attr) {
    for (int r = top; r < top + height; ++r) {
        for (int c = left; c < left + width; ++c) {
            bool edge_row = r == top || r == top + height - 1;
            bool edge_col = c == left || c == left + width - 1;
            uint8_t ch = edge_row && edge_col
                             ? (r == top ? (c == left ? 0xDA : 0xBF) : (c == left ? 0xC0 : 0xD9))
                         : edge_row ? 0xC4
                         : edge_col ? 0xB3
                                    : ' ';
            put(pc, r, c, ch, attr);
        }
    }
    for (int r = top + 1; r <= top + height; ++r) {  // shadow on the left
        if (left > 1 && r <= 25) {
            put(pc, r, left - 1, ' ', 0x00);
        }
    }
}

void item(Pc& pc, int n, std::string_view label, bool highlighted) {
    if (highlighted) {
        text(pc, n + 3, 6, label, yellow_on_magenta);
    } else {
        text(pc, n + 3, 6, label.substr(0, 2), cyan_on_blue);
        text(pc, n + 3, 8, label.substr(2), yellow_on_blue);
    }
}

constexpr std::string_view labels[8] = {" Drvs  ", " Space ", " QdosN ", " Edit  ",
                                        " Net   ", " MgrNt ", " Help  ", " Abort "};

void main_screen(Pc& pc) {
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            put(pc, r, c, ' ', grey_on_black);
        }
    }
    window(pc, 1, 1, 3, 78, white_on_blue);
    text(pc, 1, 14, " VOLTAB v3.0   (c) the makers of this utility, 1989 ", white_on_blue);
    text(pc, 2, 6, std::string(69, 'T'), white_on_blue);
    window(pc, 3, 4, 10, 13, white_on_blue);
    for (int n = 1; n <= 8; ++n) {
        item(pc, n, labels[n - 1], n == 1);
    }
}

struct Pty {
    int master = -1;
    int slave = -1;
};

size_t drain(int fd) {
    size_t total = 0;
    char buffer[8192];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        total += size_t(n);
    }
    return total;
}

}  // namespace

int main() {
    Pty pty;
    winsize ws{25, 80, 0, 0};
    if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &ws) != 0) {
        std::perror("openpty");
        return 1;
    }
    voltab::pc::VirtualClock clock;
    Pc pc(clock, {voltab::pc::Adapter::color, voltab::pc::Pacing::instant});
    voltab::terminal::Terminal terminal(
        pc, {pty.slave, pty.slave, "xterm-256color", voltab::terminal::Palette::terminal, ""});
    std::string error;
    if (!terminal.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    drain(pty.master);  // the start-up screen

    main_screen(pc);
    terminal.present(true);
    size_t full = drain(pty.master);

    item(pc, 1, labels[0], false);  // Down: item 1 back to normal, item 2 highlighted
    item(pc, 2, labels[1], true);
    terminal.present(true);
    size_t two_rows = drain(pty.master);

    text(pc, 25, 1, std::string(77, 'U'), 0x5F);  // one whole row written
    terminal.present(true);
    size_t one_row = drain(pty.master);

    terminal.restore();
    drain(pty.master);

    std::printf("| measure | bytes | target |\n|---|---:|---|\n");
    std::printf("| full main-screen frame | %zu | < 8192 |\n", full);
    std::printf("| menu highlight moved (two rows) | %zu | < 200 per row |\n", two_rows);
    std::printf("| one row of 77 cells rewritten | %zu | < 200 |\n", one_row);
    close(pty.slave);
    close(pty.master);
    return 0;
}
