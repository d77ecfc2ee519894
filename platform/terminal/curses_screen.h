#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/key_sequences.h"

namespace voltab::terminal {

// The host screen through ncursesw; the only place that calls ncurses. Output only: keys are
// read by the caller from the input descriptor and decoded by KeyDecoder.
class CursesScreen {
  public:
    CursesScreen() = default;
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;
    ~CursesScreen() { close(); }

    // Raw mode (no signals from keys, no flow control), no echo, hidden cursor, alternate
    // screen, the colour pairs. `term` empty: $TERM.
    bool open(const std::string& term, int input_fd, int output_fd, std::string& error);
    // Back to the normal terminal for good.
    void close();
    bool is_open() const { return screen_ != nullptr; }

    // Hands the terminal back in its normal state, and takes it again.
    void suspend();
    void resume();

    // Tells ncurses the terminal's new size; the screen is cleared.
    void resize(int rows, int columns);
    void clear();
    void put(int row, int column, const CellLook& look);
    // Plain text (ASCII) in the terminal's normal colours, clipped to the screen.
    void text(int row, int column, std::string_view line);
    void flush();
    void bell();

    ColorDepth depth() const { return depth_; }
    // What puts the terminal back when nothing else can run (attributes, cursor, screen).
    std::string reset_string() const;
    // The terminal's own key sequences from terminfo.
    std::vector<KeySequence> terminfo_sequences(std::string_view term) const;

  private:
    void* screen_ = nullptr;  // ncurses' SCREEN
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    bool colours_ = false;
    ColorDepth depth_ = ColorDepth::eight;
};

}  // namespace voltab::terminal
