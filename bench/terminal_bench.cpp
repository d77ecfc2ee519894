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
#include <vector>

#include "bench/figure_row.h"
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

using voltab::bench::Figure;
using voltab::bench::FigureRows;
using voltab::bench::Limit;

constexpr Limit full_frame_limit = Limit::below(12 * 1024, "bytes");
constexpr Limit highlight_limit = Limit::below(300, "bytes");
constexpr Limit one_row_limit = Limit::below(200, "bytes");
constexpr Limit unchanged_limit = Limit::exactly(0, "bytes");

struct Setup {
    const char* name;
    voltab::terminal::Palette palette;
    const char* colorterm;
};

constexpr Setup setups[] = {
    {"cga palette, direct colour", voltab::terminal::Palette::cga, "truecolor"},
    {"cga palette, 256 colours", voltab::terminal::Palette::cga, ""},
    {"terminal palette", voltab::terminal::Palette::terminal, ""},
};

// The four figures of one palette.
struct SetupFigures {
    Figure full;
    Figure highlight;
    Figure one_row;
    Figure unchanged;

    explicit SetupFigures(const Setup& setup) {
        const std::string in = std::string(" (") + setup.name + ")";
        full = {"terminal output, full main-screen frame" + in, full_frame_limit.text()};
        highlight = {"terminal output, menu highlight moved" + in, highlight_limit.text()};
        one_row = {"terminal output, one row of 77 cells rewritten" + in, one_row_limit.text()};
        unchanged = {"terminal output, a frame with nothing changed" + in, unchanged_limit.text()};
    }
    std::vector<Figure> all() const { return {full, highlight, one_row, unchanged}; }
};

std::vector<Figure> figures() {
    std::vector<Figure> out;
    for (const Setup& setup : setups) {
        for (Figure& f : SetupFigures(setup).all()) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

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

std::string bytes_text(size_t bytes) {
    return std::to_string(bytes) + " bytes";
}

}  // namespace

int main(int argc, char** argv) {
    if (voltab::bench::list_requested(argc, argv)) {
        return voltab::bench::list_figures(figures());
    }
    FigureRows rows;
    for (const Setup& setup : setups) {
        const SetupFigures f(setup);
        std::string error;
        auto sizes = measure(setup, error);
        if (!sizes) {
            rows.unmeasured(f.all(), error);
            continue;
        }
        rows.judged(f.full, bytes_text(sizes->full), full_frame_limit.met(double(sizes->full)));
        rows.judged(f.highlight, bytes_text(sizes->highlight),
                    highlight_limit.met(double(sizes->highlight)));
        rows.judged(f.one_row, bytes_text(sizes->one_row),
                    one_row_limit.met(double(sizes->one_row)));
        rows.judged(f.unchanged, bytes_text(sizes->unchanged),
                    unchanged_limit.met(double(sizes->unchanged)));
    }
    return rows.exit_status();
}
