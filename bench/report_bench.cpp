// Figures for the drive report's pure parts: the description file's reader in 128-byte reads
// (as DOS hands the file over) and the note colour rule.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/figure_row.h"
#include "report/notes_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
using voltab::bench::Figure;
using voltab::bench::FigureRows;

constexpr int reader_rounds = 20000;
constexpr int colour_rounds = 1000000;

const Figure normal_file_figure{"description file reader in 128-byte reads, a normal file", ""};
const Figure long_file_figure{
    "description file reader in 128-byte reads, 26 fields of 255+ characters", ""};
const Figure note_colour_figure{"note_colour", ""};

std::vector<Figure> figures() {
    return {normal_file_figure, long_file_figure, note_colour_figure};
}

std::string sample_file() {
    std::string out;
    for (int i = 0; i < 26; ++i) {
        out += std::to_string(i % 8) + "Drive " + std::string(1, char('A' + i)) +
               ", \"quoted\" part   \r\n";
    }
    return out;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace voltab::report;
    if (voltab::bench::list_requested(argc, argv)) {
        return voltab::bench::list_figures(figures());
    }
    FigureRows rows;

    // A long note file: every field up to the 26th runs to the 255-character limit.
    std::string long_file_text;
    for (int i = 0; i < 26; ++i) {
        long_file_text += "\"3" + std::string(400, 'x') + "\"\r\n";
    }
    const std::string long_file = long_file_text;
    const std::string short_file = sample_file();

    for (const auto& [figure, file] :
         {std::pair{&normal_file_figure, &short_file}, std::pair{&long_file_figure, &long_file}}) {
        size_t bytes = 0;
        size_t check = 0;
        auto start = Clock::now();
        for (int r = 0; r < reader_rounds; ++r) {
            NotesReader reader;
            const auto* data = reinterpret_cast<const uint8_t*>(file->data());
            for (size_t at = 0; at < file->size() && !reader.done(); at += 128) {
                size_t n = std::min<size_t>(128, file->size() - at);
                reader.feed(std::span<const uint8_t>(data + at, n));
                bytes += n;
            }
            reader.finish();
            check += reader.notes()[26].size();
        }
        double s = seconds_since(start);
        char measured[96];
        std::snprintf(measured, sizeof measured, "%.2f us per file, %.1f MB/s (check %zu)",
                      s / reader_rounds * 1e6, double(bytes) / s / 1e6, check);
        rows.reference(*figure, measured);
    }

    const std::vector<std::string> notes = {"3Local hard disk", "  -2.5x", "7.5", "Local",
                                            "+" + std::string(200, '9')};
    long sum = 0;
    auto start = Clock::now();
    for (int r = 0; r < colour_rounds; ++r) {
        sum += note_colour(notes[size_t(r) % notes.size()]);
    }
    double s = seconds_since(start);
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.1f ns per note (check %ld)",
                  s / colour_rounds * 1e9, sum);
    rows.reference(note_colour_figure, measured);
    return rows.exit_status();
}
