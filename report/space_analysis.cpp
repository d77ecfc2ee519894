#include "core/tones.h"
#include "core/wait_key.h"
#include "dos/dos_functions.h"
#include "dos/drive_calls.h"
#include "report/drive_report.h"
#include "report/report_texts.h"
#include "window/colours.h"

namespace voltab::report {

namespace {

constexpr uint8_t escape_key = 27;
constexpr int refusal_seconds = 5;

uint16_t join(int16_t high, int16_t low) {
    return uint16_t((high & 0xFF) * 256 + (low & 0xFF));
}

}  // namespace

DriveSpace space_from_clusters(uint16_t sectors_per_cluster, uint16_t free_clusters,
                               uint16_t bytes_per_sector, uint16_t total_clusters) {
    const uint64_t cluster_bytes = uint64_t{sectors_per_cluster} * bytes_per_sector;
    return DriveSpace{uint64_t{free_clusters} * cluster_bytes,
                      uint64_t{total_clusters} * cluster_bytes};
}

DriveSpace ask_drive_space(pc::Pc& pc, int drive, int16_t& error) {
    int16_t ds = 0, intno = dos::dos_interrupt, es = 0, si = 0, di = 0;
    int16_t ah = dos::dos_function::free_space, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0;
    int16_t dl = int16_t(drive);
    error = 0;
    dos::call_interrupt(pc, ds, error, intno, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    return space_from_clusters(join(ah, al), join(bh, bl), join(ch, cl), join(dh, dl));
}

float add_to_total(float total, uint64_t bytes) {
    // Below 2^48 both are exact in a double; only the stored sum is rounded.
    return float(double(total) + double(bytes));
}

core::Place start_space_from_list(core::System& sys) {
    if (sys.report.last_list_row <= space_refusal_row) {
        return core::Place::space_analysis;
    }
    sys.console.set_colors(colour::bright_white, colour::red);
    sys.console.locate(key_line_row, 1);
    core::sound(sys.pc, core::attention_tone);
    sys.console.print(text::space_refused, console::LineEnd::no);
    sys.pc.timer().wait_seconds(refusal_seconds);
    return core::Place::end_space_report;
}

core::Place analyse_drive_space(core::System& sys) {
    console::Console& con = sys.console;
    const ReportState& r = sys.report;
    con.set_colors(colour::blinking(colour::bright_white), colour::red);
    con.locate(key_line_row, 1);
    core::sound(sys.pc, core::attention_tone);
    con.print(text::progress_line, console::LineEnd::no);
    con.set_colors(colour::bright_white, colour::black);
    con.locate(current_line_row, 1);
    float total_free = 0;
    float total_size = 0;
    con.print(text::space_heading);

    for (int k = 0; k < r.drive_count; ++k) {
        const int d = r.drive_list[size_t(k)];
        uint8_t key = 0;
        uint8_t scan = 0;
        if (core::read_key_now(sys, key, scan) && key == escape_key) {
            return core::Place::user_abort;
        }
        int16_t error = 0;
        const DriveSpace space = ask_drive_space(sys.pc, d, error);
        if (error != 0) {
            if (handle_drive_error(sys, error) == DriveErrorOutcome::fatal) {
                return core::Place::final_exit;
            }
            continue;
        }
        const std::string& note = r.drive_notes[size_t(d)];
        con.set_colors(note_colour(note), colour::black);
        con.print(" ", console::LineEnd::no);
        con.print(sys.data.drive_roots[size_t(d)].substr(0, 2), console::LineEnd::no);
        con.print("   ", console::LineEnd::no);
        con.print_picture(double(space.free_bytes), console::Picture::eleven);
        con.print("     ", console::LineEnd::no);
        con.print_picture(double(space.total_bytes), console::Picture::eleven);
        con.move_to_column(note_column);
        con.print(note_text(note));
        total_free = add_to_total(total_free, space.free_bytes);
        total_size = add_to_total(total_size, space.total_bytes);
    }

    con.set_colors(colour::bright_white, colour::black);
    con.print("  ", console::LineEnd::no);
    con.print_picture(double(total_free), console::Picture::fifteen);
    con.print(" ", console::LineEnd::no);
    con.print_picture(double(total_size), console::Picture::fifteen);
    con.print(text::totals_mark);
    if (r.notes_stale) {
        tell_notes_stale(sys, con.row());
    }
    return core::Place::end_space_report;
}

core::Place end_space_report(core::System& sys) {
    sys.console.set_colors(colour::bright_white, colour::blue);
    sys.console.locate(key_line_row, 1);
    sys.console.print(text::press_any_key, console::LineEnd::no);
    sys.console.set_colors(colour::bright_white, colour::black);
    core::wait_key(sys);
    return core::Place::main_screen;
}

}  // namespace voltab::report
