#include "platform/pc/pc.h"

#include "platform/pc/layout.h"

namespace voltab::pc {

namespace {
constexpr uint8_t int_video = 0x10;
constexpr uint8_t int_keyboard = 0x16;
constexpr uint32_t present_interval_calls = 256;
}  // namespace

Pc::Pc(Clock& clock, PcOptions options)
    : clock_(clock),
      options_(options),
      adapter_(adapter_info(options.adapter)),
      keyboard_(clock),
      timer_(clock),
      speaker_(clock),
      crt_(clock, options.adapter, options.pacing) {
    speaker_.attach(ports);
    AdapterInfo info = adapter();
    ports.map(
        info.status_port, [this] { return crt_.read(); }, nullptr);
    crt_.on_frame([this] {
        if (display_) {
            display_->present(Showing::when_due);
        }
    });
    keyboard_.on_wait([this] { show_screen(); });
    timer_.on_wait([this] { show_screen(); });

    regs.ss = layout::program_stack;
    regs.sp = layout::program_stack_top;
    regs.ds = layout::program_data;
    regs.es = layout::program_data;
    regs.cs = layout::program_code;
    regs.set_interrupts(true);
    install_bios();
}

void Pc::install_bios() {
    install_handler(layout::bios_dummy_handler, [](Pc&) { return HandlerExit::iret; });
    for (int n = 0; n < 256; ++n) {
        memory.write_far(seg::ivt, uint16_t(n * 4), layout::bios_dummy_handler);
    }
    install_handler(layout::bios_video_handler, [](Pc& pc) { return pc.bios_video(); });
    install_handler(layout::bios_keyboard_handler, [](Pc& pc) { return pc.bios_keyboard(); });
    set_vector(int_video, layout::bios_video_handler);
    set_vector(int_keyboard, layout::bios_keyboard_handler);

    AdapterInfo info = adapter();
    uint16_t equipment = uint16_t(0x0001 | (1 << 6) | info.equipment_video_bits);  // 2 floppies
    memory.write16(seg::bios_data, bda::equipment_word, equipment);
    memory.write8(seg::bios_data, bda::video_mode, info.bios_mode);
    memory.write16(seg::bios_data, bda::video_columns, 80);
    memory.write16(seg::bios_data, bda::crt_port, info.crtc_port);
    // A powered-on adapter shows blanks in light grey.
    for (uint16_t cell = 0; cell < 2000; ++cell) {
        memory.write16(info.video_segment, uint16_t(cell * 2), 0x0720);
    }
}

void Pc::install_handler(FarPtr at, Handler handler) {
    handlers_[at] = std::make_shared<const Handler>(std::move(handler));
}

bool Pc::set_vector(uint8_t number, FarPtr target) {
    if (!has_handler(target)) {
        return false;
    }
    memory.write_far(seg::ivt, uint16_t(number * 4), target);
    return true;
}

FarPtr Pc::vector(uint8_t number) const {
    return memory.read_far(seg::ivt, uint16_t(number * 4));
}

void Pc::interrupt(uint8_t number) {
    ++interrupts_issued_;
    if (number != int_keyboard) {
        note_activity();
    }
    FarPtr target = vector(number);
    push(regs.flags);
    push(regs.cs);
    push(regs.ip);
    regs.put(flag::interrupt | flag::trap, false);
    regs.cs = target.segment;
    regs.ip = target.offset;

    HandlerExit exit = HandlerExit::iret;
    auto it = handlers_.find(target);
    if (it != handlers_.end()) {
        std::shared_ptr<const Handler> handler = it->second;
        exit = (*handler)(*this);
    } else {
        ++unhandled_;
    }

    regs.ip = pop();
    regs.cs = pop();
    uint16_t stacked_flags = pop();
    if (exit == HandlerExit::iret) {
        regs.flags = stacked_flags;
    }
    maybe_present();
}

void Pc::push(uint16_t value) {
    regs.sp = uint16_t(regs.sp - 2);
    memory.write16(regs.ss, regs.sp, value);
}

uint16_t Pc::pop() {
    uint16_t value = memory.read16(regs.ss, regs.sp);
    regs.sp = uint16_t(regs.sp + 2);
    return value;
}

uint16_t Pc::stack_word(uint16_t offset) const {
    return memory.read16(regs.ss, uint16_t(regs.sp + offset));
}

uint8_t Pc::in(uint16_t port_number) {
    if (port_number != adapter_.status_port) {
        note_activity();
    }
    return ports.in(port_number);
}

void Pc::out(uint16_t port_number, uint8_t value) {
    note_activity();
    ports.out(port_number, value);
}

void Pc::watch_tones(ToneObserver* observer) {
    timer_.set_observer(observer);
    speaker_.set_observer(observer);
}

void Pc::set_sound(SoundSink& sink) {
    timer_.set_sink(sink);
    speaker_.set_sink(sink);
}

void Pc::show_screen() {
    crt_.settle();
    if (display_) {
        display_->present(Showing::now);
    }
}

void Pc::maybe_present() {
    if (display_ && ++present_countdown_ >= present_interval_calls) {
        present_countdown_ = 0;
        display_->present(Showing::when_due);
    }
}

uint16_t Pc::video_segment() const {
    return memory.read8(seg::bios_data, bda::video_mode) == 7 ? seg::mono_video : seg::color_video;
}

HandlerExit Pc::bios_video() {
    if (regs.ax.h() == 0x0F) {
        regs.ax.set(uint8_t(memory.read16(seg::bios_data, bda::video_columns)),
                    memory.read8(seg::bios_data, bda::video_mode));
        regs.bx.set_h(0);
    }
    return HandlerExit::iret;
}

HandlerExit Pc::bios_keyboard() {
    switch (regs.ax.h()) {
        case 0x00:
        case 0x10: {
            Keystroke k = keyboard_.read();
            regs.ax.x = k.word();
            return HandlerExit::iret;
        }
        case 0x01:
        case 0x11: {
            auto k = keyboard_.test();
            regs.set_zero(!k.has_value());
            if (k) {
                regs.ax.x = k->word();
            }
            return HandlerExit::retf2;
        }
        case 0x02:
            regs.ax.set_l(0);
            return HandlerExit::iret;
        default:
            return HandlerExit::iret;
    }
}

}  // namespace voltab::pc
