#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/crt_status.h"
#include "platform/pc/far_ptr.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"
#include "platform/pc/registers.h"
#include "platform/pc/sound.h"
#include "platform/pc/speaker.h"
#include "platform/pc/timer.h"
#include "platform/pc/video_adapter.h"

namespace voltab::pc {

class Pc;

// How an interrupt handler gives control back: IRET restores the flags the interrupt
// stacked; RETF 2 lets the caller see the flags as the handler left them (carry, zero).
enum class HandlerExit { iret, retf2 };

using Handler = std::function<HandlerExit(Pc&)>;

// How soon a frame is wanted: when one is due (at most 60 a second), or at once (the program
// waits for a key or for time).
enum class Showing { when_due, now };

// The host side that shows the PC's screen.
class Display {
  public:
    virtual ~Display() = default;
    virtual void present(Showing showing) = 0;
};

// What may cut a wait on the host short: a descriptor that becomes readable when the host may
// want the program to stop (a signal that ends it), and the check that acts on it by throwing.
class Attention {
  public:
    virtual ~Attention() = default;
    virtual int attention_fd() const = 0;
    virtual void check_attention() = 0;
    // The signal that asks the program to end (SIGHUP for a terminal that went away), or 0:
    // what check_attention would throw for, told without throwing.
    virtual int ending_signal() const = 0;
};

struct PcOptions {
    Adapter adapter = Adapter::color;
    Pacing pacing = Pacing::real;
};

// The emulated PC: memory, registers, the interrupt vector table with handlers registered at
// far addresses, ports, the CRT status register, speaker, timer, keyboard and BIOS services
// (int 10h function 0Fh, int 16h read and test).
class Pc {
  public:
    Pc(Clock& clock, PcOptions options = {});
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Memory memory;
    Registers regs;
    Ports ports;

    Clock& clock() { return clock_; }
    Keyboard& keyboard() { return keyboard_; }
    Timer& timer() { return timer_; }
    Speaker& speaker() { return speaker_; }
    CrtStatus& crt() { return crt_; }
    const PcOptions& options() const { return options_; }
    const AdapterInfo& adapter() const { return adapter_; }

    // Handlers live at far addresses; a vector may only point at one.
    void install_handler(FarPtr at, Handler handler);
    bool has_handler(FarPtr at) const { return handlers_.contains(at); }
    bool set_vector(uint8_t number, FarPtr target);
    FarPtr vector(uint8_t number) const;

    // `int n`: pushes FLAGS, CS and IP, clears IF, runs the handler the vector points at and
    // returns as that handler chooses. A caller's pushed word is at SS:SP+6 in the handler.
    void interrupt(uint8_t number);
    // Number of interrupts issued so far (for tests and the benchmark).
    uint64_t interrupts_issued() const { return interrupts_issued_; }
    // A vector that pointed at no handler when issued (a fault; the interrupt did nothing).
    uint64_t unhandled_interrupts() const { return unhandled_; }

    void push(uint16_t value);
    uint16_t pop();
    // The word at SS:SP+offset.
    uint16_t stack_word(uint16_t offset) const;

    uint8_t in(uint16_t port_number);
    void out(uint16_t port_number, uint8_t value);
    void cli() { regs.set_interrupts(false); }
    void sti() { regs.set_interrupts(true); }

    void set_display(Display* display) { display_ = display; }
    void set_sound(SoundSink& sink);  // silence() takes it away
    void watch_tones(ToneObserver* observer);
    void set_key_source(KeySource* source) { keyboard_.set_source(source); }
    void set_attention(Attention* attention) { attention_ = attention; }
    Attention* attention() const { return attention_; }

    // Any work other than a keyboard test (so the keyboard knows the program is busy).
    void note_activity() { keyboard_.note_activity(); }
    // Gives the host a chance to show a frame while the program draws.
    void maybe_present();
    // The program waits (for a key, for time, for a slow drive): the screen is shown now.
    void show_screen();

    // The active text buffer, from the BIOS video mode.
    uint16_t video_segment() const;

  private:
    void install_bios();
    HandlerExit bios_video();
    HandlerExit bios_keyboard();

    Clock& clock_;
    PcOptions options_;
    AdapterInfo adapter_;
    Keyboard keyboard_;
    Timer timer_;
    Speaker speaker_;
    CrtStatus crt_;
    Display* display_ = nullptr;
    Attention* attention_ = nullptr;
    // Shared, so that a handler replaced while it runs lives until it returns.
    std::unordered_map<FarPtr, std::shared_ptr<const Handler>, FarPtrHash> handlers_;
    uint64_t interrupts_issued_ = 0;
    uint64_t unhandled_ = 0;
    uint32_t present_countdown_ = 0;
};

}  // namespace voltab::pc
