#pragma once

#include <cstdio>
#include <string>

namespace voltab::terminal {

// Where ncurses writes: a pipe of ours, whose contents go on to the terminal in one write
// each time. ncurses would otherwise write at every cursor move, dozens of small writes a
// frame, each a wake-up of the terminal's reader and a chance for it to show half a frame.
class FramePipe {
  public:
    FramePipe() = default;
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;
    ~FramePipe() { close(); }

    // The pipe's write end as a stream for ncurses (the caller closes it); nullptr when no
    // pipe large enough for a frame can be had.
    FILE* open();
    // The read end; what was not sent is dropped.
    void close();
    bool is_open() const { return read_fd_ >= 0; }

    // Flushes `written` (the write end) and takes all the pipe holds, for one write to the
    // terminal; empty when the pipe is not open. Valid until the next take.
    std::string& take(FILE* written);

  private:
    int read_fd_ = -1;
    std::string bytes_;  // what one send takes out of the pipe
};

}  // namespace voltab::terminal
