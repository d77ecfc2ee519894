#pragma once

#include <termios.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/frame_pipe.h"
#include "platform/terminal/glyph_set.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/palette.h"
#include "platform/terminal/tty_modes.h"

namespace voltab::terminal {

// The terminal the screen is drawn on and the colours it is drawn in.
struct ScreenKind {
    std::string term;       // the terminal type, $TERM as the program read it
    std::string colorterm;  // $COLORTERM as the program read it, empty when unset
    Palette palette = Palette::cga;
};

// The host screen through ncursesw; the only place that calls ncurses. Output only: keys are
// read by the caller from the input descriptor and decoded by KeyDecoder. ncurses writes to
// a FramePipe, and each update goes on to the terminal in one write; the terminal's modes
// are set by TtyModes, as ncurses only sees the pipe.
class CursesScreen {
  public:
    CursesScreen() = default;
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;
    ~CursesScreen() { close(); }

    // Raw mode (no signals from keys, no flow control), no echo, hidden cursor, alternate
    // screen, the keypad in application mode, the colour pairs. `shell_modes`: the terminal's modes
    // to put back when it is handed back (empty: as they are now). The terminal's palette is never
    // redefined: every colour is one it has, an RGB value or a palette entry, so nothing needs
    // putting back.
    bool open(const ScreenKind& kind, int input_fd, int output_fd,
              const std::optional<termios>& shell_modes, std::string& error);
    // Back to the normal terminal for good.
    void close();

    // Hands the terminal over in its ordinary modes with the screen as it stands: the picture
    // stays, the cursor shown at `row`, `column` (from 0), the keypad in its normal mode. resume()
    // takes it back whatever was done to it meanwhile (the normal screen back, an alternate screen
    // left) and paints the whole screen again.
    void suspend(int row, int column);
    void resume();

    // Puts the terminal back as close() does (the screen blanked in its own colours, the
    // normal screen, the cursor, the keypad and the shell's modes), keeping what it showed
    // for come_back(), after which the next flush takes it again and paints every cell:
    // for a stop of the program (Ctrl-Z) and the shell's fg.
    void leave();
    void come_back();

    // Tells ncurses the terminal's new size; the screen is cleared.
    void resize(int rows, int columns);
    void clear();
    // Cells from `column` on in one row, clipped to the screen.
    void put(int row, int column, std::span<const CellLook> looks);
    // Plain text (ASCII) in the terminal's normal colours, clipped to the screen.
    void text(int row, int column, std::string_view line);
    void flush();
    void bell();

    ColorMode mode() const { return mode_; }
    // What puts the terminal back when nothing else can run (attributes, cursor, screen).
    std::string reset_string() const;
    // The key sequences of the user's own terminal type, from terminfo.
    const std::vector<KeySequence>& terminfo_sequences() const { return keys_; }
    // The line-drawing set of the description the screen is drawn with.
    const LineDrawingSet& line_drawing() const { return line_drawing_; }

  private:
    // Sends on what ncurses wrote since the last time, in one write.
    void send_frame();
    // The screen blanked in the terminal's own colours (ncurses' pair 0 is white on black
    // until it is told otherwise, and stays so while `for_good` is false), and ncurses'
    // endwin().
    void blank_and_end(bool for_good);
    void start_colours(ColorMode wanted);

    void* screen_ = nullptr;  // ncurses' SCREEN
    FILE* out_ = nullptr;     // ncurses' output: the frame pipe, or the terminal itself
    FILE* in_ = nullptr;
    int output_fd_ = -1;  // the terminal
    FramePipe frames_;
    TtyModes modes_;

    ColorMode mode_ = ColorMode::monochrome;
    std::vector<KeySequence> keys_;
    LineDrawingSet line_drawing_;
};

}  // namespace voltab::terminal
