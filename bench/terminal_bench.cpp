// Bytes the terminal sends for the main screen: a full frame, the menu highlight moving, one
// row rewritten and a frame with nothing changed, measured on a pseudo-terminal of 80 x 25 for
// each palette: the CGA's colours in direct colour (xterm-256color with COLORTERM=truecolor,
// drawn through xterm-direct) and in xterm's 256 colours, and the terminal's sixteen.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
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

constexpr size_t full_frame_target = 12 * 1024;
constexpr size_t highlight_target = 300;
constexpr size_t one_row_target = 200;

struct Setup {
    const char* name;
    voltab::terminal::Palette palette;
    const char* colorterm;
};

struct Sizes {
    size_t full = 0;
    size_t highlight = 0;
    size_t one_row = 0;
    size_t unchanged = 0;
};

std::optional<Sizes> measure(const Setup& setup, std::string& error) {
    Pty pty;
    winsize ws{25, 80, 0, 0};
    if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &ws) != 0) {
        error = "openpty failed";
        return std::nullopt;
    }
    Sizes sizes;
    {
        voltab::pc::VirtualClock clock;
        Pc pc(clock, {voltab::pc::Adapter::color, voltab::pc::Pacing::instant});
        voltab::terminal::Terminal terminal(
            pc, {pty.slave, pty.slave, "xterm-256color", setup.palette, setup.colorterm});
        if (!terminal.start(error)) {
            close(pty.slave);
            close(pty.master);
            return std::nullopt;
        }
        drain(pty.master);  // the start-up screen

        main_screen(pc);
        terminal.present(voltab::pc::Showing::now);
        sizes.full = drain(pty.master);

        item(pc, 1, labels[0], false);  // Down: item 1 back to normal, item 2 highlighted
        item(pc, 2, labels[1], true);
        terminal.present(voltab::pc::Showing::now);
        sizes.highlight = drain(pty.master);

        text(pc, 25, 1, std::string(77, 'U'), 0x5F);  // one whole row written
        terminal.present(voltab::pc::Showing::now);
        sizes.one_row = drain(pty.master);

        terminal.present(
            voltab::pc::Showing::now);  // as the program waits for a key with nothing new drawn
        terminal.present(voltab::pc::Showing::when_due);
        sizes.unchanged = drain(pty.master);

        terminal.restore();
        drain(pty.master);
    }
    close(pty.slave);
    close(pty.master);
    return sizes;
}

void row(const std::string& figure, size_t bytes, const std::string& target, bool pass) {
    std::printf("| terminal output, %s | %zu bytes | %s | %s |\n", figure.c_str(), bytes,
                target.c_str(), pass ? "pass" : "fail");
}

void unmeasured(const std::string& figure, const std::string& why, const std::string& target) {
    std::printf("| terminal output, %s | unmeasured: %s | %s | unmeasured |\n", figure.c_str(),
                why.c_str(), target.c_str());
}

}  // namespace

int main() {
    using voltab::terminal::Palette;
    const Setup setups[] = {
        {"cga palette, direct colour", Palette::cga, "truecolor"},
        {"cga palette, 256 colours", Palette::cga, ""},
        {"terminal palette", Palette::terminal, ""},
    };
    const std::string full_target = "< " + std::to_string(full_frame_target) + " bytes";
    const std::string highlight_target_text = "< " + std::to_string(highlight_target) + " bytes";
    const std::string row_target = "< " + std::to_string(one_row_target) + " bytes";
    std::printf("| figure | measured | target | result |\n|---|---|---|---|\n");
    int status = 0;
    for (const Setup& setup : setups) {
        const std::string in = std::string(" (") + setup.name + ")";
        std::string error;
        auto sizes = measure(setup, error);
        if (!sizes) {
            unmeasured("full main-screen frame" + in, error, full_target);
            unmeasured("menu highlight moved" + in, error, highlight_target_text);
            unmeasured("one row of 77 cells rewritten" + in, error, row_target);
            unmeasured("a frame with nothing changed" + in, error, "0 bytes");
            status = 1;
            continue;
        }
        row("full main-screen frame" + in, sizes->full, full_target,
            sizes->full < full_frame_target);
        row("menu highlight moved" + in, sizes->highlight, highlight_target_text,
            sizes->highlight < highlight_target);
        row("one row of 77 cells rewritten" + in, sizes->one_row, row_target,
            sizes->one_row < one_row_target);
        row("a frame with nothing changed" + in, sizes->unchanged, "0 bytes",
            sizes->unchanged == 0);
    }
    return status;
}
