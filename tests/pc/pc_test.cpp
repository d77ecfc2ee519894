#include "platform/pc/pc.h"

#include <gtest/gtest.h>

#include "platform/pc/layout.h"
#include "platform/pc/timer.h"
#include "tests/support/headless.h"

namespace voltab::pc {
namespace {

using test::HeadlessPc;

constexpr FarPtr handler_at{0x1234, 0x0010};

TEST(Memory, SegmentOffsetAddressingWrapsAtOneMegabyte) {
    Memory m;
    m.write8(0x0040, 0x0010, 0xAB);
    EXPECT_EQ(m.read8(0x0041, 0x0000), 0xAB);  // same linear address 410h
    m.write16(0xFFFF, 0x0010, 0xBEEF);         // linear 100000h wraps to 0
    EXPECT_EQ(m.read16(0x0000, 0x0000), 0xBEEF);
    m.write_far(0, 0x66 * 4, FarPtr{0xC000, 0x1234});
    EXPECT_EQ(m.read16(0, 0x66 * 4), 0x1234);
    EXPECT_EQ(m.read16(0, 0x66 * 4 + 2), 0xC000);
}

TEST(Registers, ByteViews) {
    Registers r;
    r.ax.x = 0x1234;
    EXPECT_EQ(r.ax.h(), 0x12);
    EXPECT_EQ(r.ax.l(), 0x34);
    r.ax.set_h(0xAB);
    EXPECT_EQ(r.ax.x, 0xAB34);
    r.ax.set_l(0xCD);
    EXPECT_EQ(r.ax.x, 0xABCD);
}

TEST(Interrupts, VectorToAddressWithoutHandlerIsRefused) {
    HeadlessPc h;
    FarPtr before = h.pc.vector(0x66);
    EXPECT_FALSE(h.pc.set_vector(0x66, FarPtr{0x5000, 0x0000}));
    EXPECT_EQ(h.pc.vector(0x66), before);
    h.pc.install_handler(handler_at, [](Pc&) { return HandlerExit::iret; });
    EXPECT_TRUE(h.pc.set_vector(0x66, handler_at));
    EXPECT_EQ(h.pc.vector(0x66), handler_at);
}

TEST(Interrupts, HandlerSeesStackedWordAtSpPlus6AndClearedInterruptFlag) {
    HeadlessPc h;
    uint16_t seen = 0;
    bool if_inside = true;
    h.pc.install_handler(handler_at, [&](Pc& pc) {
        seen = pc.stack_word(6);
        if_inside = pc.regs.interrupts_enabled();
        return HandlerExit::iret;
    });
    ASSERT_TRUE(h.pc.set_vector(0x66, handler_at));
    uint16_t sp = h.pc.regs.sp;
    h.pc.push(0x4242);
    h.pc.interrupt(0x66);
    EXPECT_EQ(seen, 0x4242);
    EXPECT_FALSE(if_inside);
    EXPECT_EQ(h.pc.pop(), 0x4242);
    EXPECT_EQ(h.pc.regs.sp, sp);
    EXPECT_TRUE(h.pc.regs.interrupts_enabled());
}

TEST(Interrupts, HandlerChoosesWhichFlagsTheCallerSees) {
    struct Case {
        HandlerExit exit;
        bool carry_seen;
    };
    for (Case c : {Case{HandlerExit::iret, false}, Case{HandlerExit::retf2, true}}) {
        HeadlessPc h;
        h.pc.install_handler(handler_at, [&](Pc& pc) {
            pc.regs.set_carry(true);
            return c.exit;
        });
        ASSERT_TRUE(h.pc.set_vector(0x21, handler_at));
        h.pc.regs.set_carry(false);
        h.pc.interrupt(0x21);
        EXPECT_EQ(h.pc.regs.carry(), c.carry_seen);
    }
}

TEST(Bios, VideoModeAndEquipmentFollowTheAdapter) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        uint16_t bits;
        uint16_t crtc;
        uint16_t segment;
    };
    for (Case c : {Case{Adapter::color, 3, 0x20, 0x3D4, 0xB800},
                   Case{Adapter::mono, 7, 0x30, 0x3B4, 0xB000}}) {
        HeadlessPc h(c.adapter);
        h.pc.regs.ax.set_h(0x0F);
        h.pc.interrupt(0x10);
        EXPECT_EQ(h.pc.regs.ax.l(), c.mode);
        EXPECT_EQ(h.pc.regs.ax.h(), 80);
        EXPECT_EQ(h.pc.memory.read16(seg::bios_data, bda::equipment_word) & 0x30, c.bits);
        EXPECT_EQ(h.pc.memory.read16(seg::bios_data, bda::crt_port), c.crtc);
        EXPECT_EQ(h.pc.video_segment(), c.segment);
    }
}

TEST(Bios, KeyboardTestAndRead) {
    HeadlessPc h;
    h.pc.regs.ax.set_h(0x01);
    h.pc.interrupt(0x16);
    EXPECT_TRUE(h.pc.regs.zero());
    h.extended(scan::f1);
    h.pc.regs.ax.set_h(0x01);
    h.pc.interrupt(0x16);
    EXPECT_FALSE(h.pc.regs.zero());
    EXPECT_EQ(h.pc.regs.ax.x, 0x3B00);
    h.pc.regs.ax.set_h(0x00);
    h.pc.interrupt(0x16);
    EXPECT_EQ(h.pc.regs.ax.x, 0x3B00);
    h.pc.regs.ax.set_h(0x01);
    h.pc.interrupt(0x16);
    EXPECT_TRUE(h.pc.regs.zero());
}

TEST(Keyboard, RepeatedIdleTestsBlockForATick) {
    HeadlessPc h;
    h.keys.add(Keystroke{0, 'x'});
    h.pc.keyboard().flush();
    // The scripted key is pulled by the first test, so nothing blocks.
    EXPECT_TRUE(h.pc.keyboard().test().has_value());
    EXPECT_EQ(h.pc.keyboard().read().ch, 'x');
    for (int i = 0; i < Keyboard::idle_tests_before_blocking - 1; ++i) {
        EXPECT_FALSE(h.pc.keyboard().test().has_value());
    }
    // The next idle test would block: the script has nothing more to give.
    EXPECT_THROW(h.pc.keyboard().test(), test::ScriptEnded);
}

// Reads the status port as a handshake does: until bit 0 is 0, then until it is 1.
void handshake(Pc& pc, uint16_t port_number) {
    while (pc.in(port_number)&1) {
    }
    while (!(pc.in(port_number)&1)) {
    }
}

TEST(CrtStatus, RealPacingTakesTheBeamTimeOfOneLinePerCell) {
    struct Case {
        Adapter adapter;
        uint16_t port;
        double ms_for_2000;
    };
    for (Case c : {Case{Adapter::color, 0x3DA, 166.9}, Case{Adapter::mono, 0x3BA, 108.5}}) {
        HeadlessPc h(c.adapter, Pacing::real);
        handshake(h.pc, c.port);  // line up with the beam
        auto start = h.clock.now();
        for (int i = 0; i < 2000; ++i) {
            handshake(h.pc, c.port);
        }
        double ms = double((h.clock.now() - start).count()) / 1e6;
        EXPECT_NEAR(ms, c.ms_for_2000, c.ms_for_2000 * 0.02);
    }
}

// Real time that 2000 handshakes take when the process is held up for `held` after the first
// 1000 of them (descheduled, stopped, a slow host call): the clock goes on, the beam does not.
double ms_for_2000_held(Adapter adapter, uint16_t port, std::chrono::milliseconds held) {
    HeadlessPc h(adapter, Pacing::real);
    handshake(h.pc, port);  // line up with the beam
    auto start = h.clock.now();
    for (int i = 0; i < 1000; ++i) {
        handshake(h.pc, port);
    }
    h.clock.advance(held);
    for (int i = 0; i < 1000; ++i) {
        handshake(h.pc, port);
    }
    return double((h.clock.now() - start).count()) / 1e6;
}

// Less than a frame behind the clock, the beam catches up by running without sleeping, so the
// cells take their beam time in all; a frame or more behind, it jumps to the clock instead of
// racing through the frames it missed.
TEST(CrtStatus, RealPacingAfterTheProcessWasHeldUp) {
    using std::chrono::milliseconds;
    struct Case {
        Adapter adapter;
        uint16_t port;
        double line_us;
        int lines;          // a frame
        int visible_lines;  // the rest of the frame is the vertical blank
        milliseconds held;
        milliseconds added;  // to the time of the same cells drawn without the hold
    };
    const Case cases[] = {
        {Adapter::color, 0x3DA, 63.695, 262, 200, milliseconds(15), milliseconds(0)},
        {Adapter::color, 0x3DA, 63.695, 262, 200, milliseconds(1000), milliseconds(1000)},
        {Adapter::mono, 0x3BA, 54.25, 369, 369, milliseconds(15), milliseconds(0)},
        {Adapter::mono, 0x3BA, 54.25, 369, 369, milliseconds(1000), milliseconds(1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.adapter == Adapter::color ? "colour" : "mono")
                                        << ", held " << c.held.count() << " ms");
        const double unheld = ms_for_2000_held(c.adapter, c.port, milliseconds(0));
        const double held = ms_for_2000_held(c.adapter, c.port, c.held);
        // The beam is matched to the clock only at its steps, eight a frame: it may be a step
        // ahead of the clock as the hold begins and go on for another before it notices; after
        // a jump it may land in the vertical blank and wait that out.
        const double step_ms = c.line_us * c.lines / 8 / 1000;
        const double blank_ms = c.line_us * (c.lines - c.visible_lines) / 1000;
        EXPECT_NEAR(held - unheld, double(c.added.count()), 2 * step_ms + blank_ms);
    }
}

TEST(CrtStatus, InstantPacingFlipsBitZeroOnEveryRead) {
    HeadlessPc h;
    uint8_t a = h.pc.in(0x3DA) & 1;
    uint8_t b = h.pc.in(0x3DA) & 1;
    EXPECT_NE(a, b);
    EXPECT_EQ(h.clock.now().count(), 0);
}

TEST(Ports, UnknownPortsReadFF) {
    HeadlessPc h;
    EXPECT_EQ(h.pc.in(0x300), 0xFF);
}

TEST(Speaker, PitAndGateMakeALoggedTone) {
    HeadlessPc h;
    h.pc.out(0x43, 0xB6);
    h.pc.out(0x42, 0x33);
    h.pc.out(0x42, 0x05);
    uint8_t kept = h.pc.in(0x61);
    h.pc.out(0x61, kept | 3);
    h.pc.timer().spend_cycles(4772727 / 10);  // a tenth of a second
    h.pc.out(0x61, kept);
    ASSERT_EQ(h.sound.tones.size(), 1u);
    EXPECT_NEAR(h.sound.tones[0].hz, 1193182.0 / 1331, 0.01);
    EXPECT_NEAR(h.sound.tones[0].ticks, 1.82, 0.01);
    EXPECT_EQ(h.sound.tones[0].source, ToneSource::speaker_port);
}

TEST(Timer, TonesAndWaitsRunOnTheClock) {
    HeadlessPc h;
    h.pc.timer().tone(1000, 3);
    h.pc.timer().beep();
    h.pc.timer().wait_seconds(5);
    ASSERT_EQ(h.sound.tones.size(), 2u);
    EXPECT_EQ(h.sound.tones[1].hz, 800);
    EXPECT_EQ(h.sound.tones[1].ticks, 4.5);
    double seconds = double(h.clock.now().count()) / 1e9;
    EXPECT_NEAR(seconds, 7.5 / 18.2065 + 5, 1e-6);
}

// What the program drew before it waits for time is on the screen during the wait: a frame
// is asked for at once before the pause or the tone, none after a silent tone.
TEST(Timer, WaitsShowTheScreenFirst) {
    HeadlessPc h;
    test::RecordingDisplay display(h.pc);
    h.pc.set_display(&display);
    h.pc.memory.write8(seg::color_video, 0, 'W');
    h.pc.timer().wait_seconds(5);
    h.pc.memory.write8(seg::color_video, 0, 'T');
    h.pc.timer().tone(1000, 3);
    h.pc.memory.write8(seg::color_video, 0, 'S');
    h.pc.timer().set_tones_take_time(false);
    h.pc.timer().beep();
    EXPECT_EQ(display.shown, (std::vector<uint8_t>{'W', 'T'}));
    h.pc.set_display(nullptr);
}

// Showing the screen takes time of its own on a real terminal; it is part of the tone's, so
// the tone still lasts its ticks from the moment it starts.
TEST(Timer, ATonesLengthHoldsTheTimeItsScreenTakes) {
    VirtualClock clock;
    Timer timer(clock);
    timer.on_wait([&] { clock.advance(std::chrono::milliseconds(20)); });
    timer.tone(1000, 3);
    EXPECT_EQ(clock.now(), ticks_to_duration(3));
    timer.on_wait([&] { clock.advance(std::chrono::seconds(1)); });  // longer than the tone
    timer.tone(1000, 1);
    EXPECT_EQ(clock.now(), ticks_to_duration(3) + std::chrono::seconds(1));
}

}  // namespace
}  // namespace voltab::pc
