#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/clock.h"

namespace voltab::terminal {

// Reads the terminal's input on a thread of its own, so that every byte is known with the
// time it arrived whatever the program does meanwhile (a drive call, a tone, a drawing): an
// Esc typed during a slow call is a key by the time the call is back.
//
// The thread only ever waits on the terminal and on its own control pipe.
class InputReader {
  public:
    struct Arrival {
        std::string bytes;
        pc::Duration at;  // steady clock
    };

    InputReader() = default;
    ~InputReader() { stop(); }
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // `suspend_key`: the terminal's suspend character (Ctrl-Z), which with its signals off
    // (raw mode) arrives as a byte: it is taken out of the input and SIGTSTP is raised, as
    // the terminal would, whatever the program is busy with. Nothing: every byte is input.
    bool start(int input_fd, std::optional<char> suspend_key, std::string& error);
    void stop();
    // The thread stops reading (a child program gets the terminal); returns once it has.
    void pause();
    void resume();

    // Readable while input is waiting to be taken, or once the input has ended.
    int wake_fd() const { return wake_read_; }
    // Moves what has arrived, oldest first, to `out`; true once the input has ended (end of
    // file or a terminal gone).
    bool take(std::vector<Arrival>& out);

  private:
    void serve();
    void command(char c);

    int input_fd_ = -1;
    std::optional<char> suspend_key_;
    int control_read_ = -1;
    int control_write_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Arrival> arrived_;
    bool ended_ = false;
    bool paused_ = false;
};

}  // namespace voltab::terminal
