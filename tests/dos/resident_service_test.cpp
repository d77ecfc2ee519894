#include "dos/resident_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc/layout.h"
#include "platform/pc/memory.h"
#include "tests/dos/fake_dos.h"
#include "tests/support/headless.h"

namespace voltab::dos {
namespace {

using test::FakeDos;

constexpr uint8_t scripted_interrupt = 0x60;
constexpr pc::FarPtr scripted_handler{0x5000, 0x0000};
constexpr uint16_t text_record = 0x0400;  // in the program's data segment

// A PC with a stand-in DOS and the service; `call` issues int 66h as the system does.
struct Rig {
    explicit Rig(pc::Adapter adapter = pc::Adapter::color) : h(adapter), dos(h.pc) {}

    int16_t control(int16_t function, int16_t status = 0) {
        service_control(h.pc, service, function, status);
        return status;
    }
    void install() { ASSERT_EQ(control(control_function::install), 0); }

    void call(uint8_t function, uint16_t stacked = 0) {
        h.pc.push(stacked);
        h.pc.regs.ax.set_h(function);
        h.pc.interrupt(service_interrupt);
        h.pc.pop();
    }
    // Interrupt 60h runs `body`, then returns with the flags it leaves.
    void script(std::function<void(pc::Pc&)> body) {
        h.pc.install_handler(scripted_handler, [body](pc::Pc& p) {
            body(p);
            return pc::HandlerExit::retf2;
        });
        h.pc.set_vector(scripted_interrupt, scripted_handler);
    }
    void text(const std::string& bytes, uint16_t count) {
        h.pc.memory.write16(pc::layout::program_data, text_record, count);
        h.pc.memory.write_string(pc::layout::program_data, text_record + 2, bytes);
        h.pc.regs.ds = pc::layout::program_data;
        h.pc.regs.dx.x = text_record;
    }

    ::voltab::test::HeadlessPc h;
    FakeDos dos;
    ResidentService service;
    pc::Registers& regs() { return h.pc.regs; }
};

TEST(ServiceControl, InstallAndRemovePutInterrupt66hBack) {
    Rig rig;
    pc::FarPtr before = rig.h.pc.vector(service_interrupt);
    rig.install();
    EXPECT_EQ(rig.h.pc.vector(service_interrupt), service_handler_address);
    EXPECT_EQ(rig.service.previous_service_vector, before);
    EXPECT_EQ(rig.control(control_function::remove), 0);
    EXPECT_EQ(rig.h.pc.vector(service_interrupt), before);
    EXPECT_FALSE(rig.service.installed);
}

TEST(ServiceControl, InstallGoesThroughDosAndKeepsTheCallersRegisters) {
    Rig rig;
    rig.regs().ax.x = 0x1234;
    rig.regs().ds = 0x4321;
    rig.install();
    EXPECT_GE(rig.dos.calls, 2);  // 35h and 25h
    EXPECT_EQ(rig.regs().ax.x, 0x1234);
    EXPECT_EQ(rig.regs().ds, 0x4321);
}

TEST(ServiceControl, MisuseIsRefusedAndNeverLosesTheOriginalVector) {
    Rig rig;
    pc::FarPtr before = rig.h.pc.vector(service_interrupt);
    EXPECT_EQ(rig.control(control_function::remove), -1);  // not installed
    EXPECT_EQ(rig.h.pc.vector(service_interrupt), before);
    rig.install();
    EXPECT_EQ(rig.control(control_function::install), -1);  // second install
    EXPECT_EQ(rig.control(control_function::remove), 0);
    EXPECT_EQ(rig.h.pc.vector(service_interrupt), before);
    for (int16_t other : {0, 3, 98, 100, -1}) {
        EXPECT_EQ(rig.control(other), -1) << other;
    }
}

TEST(ServiceControl, SavedVectorWithoutHandlerIsReplacedByTheBiosDefault) {
    Rig rig;
    rig.h.pc.memory.write_far(pc::seg::ivt, service_interrupt * 4, pc::FarPtr{0, 0});
    rig.install();
    rig.control(control_function::remove);
    EXPECT_EQ(rig.h.pc.vector(service_interrupt), pc::layout::bios_dummy_handler);
}

TEST(ServiceControl, RemovalGivesBackAHookedCriticalErrorVector) {
    Rig rig;
    rig.install();
    rig.call(service_function::hook_critical_errors);
    rig.control(control_function::remove);
    EXPECT_EQ(rig.h.pc.vector(0x24), FakeDos::default_critical);
}

TEST(ServiceControl, VideoSegmentFromTheEquipmentWord) {
    for (auto [adapter, segment, sync] :
         {std::tuple{pc::Adapter::color, 0xB800, 1}, std::tuple{pc::Adapter::mono, 0xB000, 0}}) {
        Rig rig(adapter);
        rig.install();
        rig.call(service_function::video_info);
        EXPECT_EQ(rig.regs().ax.x, segment);
        EXPECT_EQ(rig.regs().bx.l(), sync);
    }
}

TEST(ServiceControl, SetVideo) {
    struct Case {
        const char* name;
        uint16_t start_segment;
        uint8_t start_sync;
        int16_t status;
        uint16_t segment;
        uint8_t sync;
    };
    const Case cases[] = {
        {"-1 turns the wait off, keeps the segment", 0xB800, 1, -1, 0xB800, 0},
        {"B800h turns it on", 0xB800, 0, int16_t(0xB800), 0xB800, 1},
        {"another segment keeps it off", 0xB800, 0, int16_t(0xB000), 0xB000, 0},
        {"another segment keeps it on", 0xB800, 1, int16_t(0xB000), 0xB000, 1},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.service.video_segment = c.start_segment;
        rig.service.retrace_sync = c.start_sync;
        EXPECT_EQ(rig.control(control_function::set_video, c.status), 0) << c.name;
        EXPECT_EQ(rig.service.video_segment, c.segment) << c.name;
        EXPECT_EQ(rig.service.retrace_sync, c.sync) << c.name;
    }
}

TEST(ServiceHandler, PreservesSiDsEsForEveryFunction) {
    for (uint8_t function = 1; function <= 9; ++function) {
        Rig rig;
        rig.install();
        rig.script([](pc::Pc& p) { p.regs.si = p.regs.ds = p.regs.es = 0xDEAD; });
        rig.text("AB", 2);
        rig.regs().bx.x = 1;
        rig.regs().si = 0x1111;
        rig.regs().es = 0x3333;
        rig.regs().ax.set_l(scripted_interrupt);  // for function 8
        rig.call(function, function == 1 ? 1 : 0x3000);
        EXPECT_EQ(rig.regs().si, 0x1111) << int(function);
        EXPECT_EQ(rig.regs().ds, pc::layout::program_data) << int(function);
        EXPECT_EQ(rig.regs().es, 0x3333) << int(function);
    }
}

TEST(ServiceHandler, EnablesInterruptsAndFunctionOneKeepsBxCxDxDi) {
    Rig rig;
    rig.install();
    rig.text("X", 1);
    rig.regs().bx.x = 5;
    rig.regs().cx.x = 0x1E07;
    rig.regs().di = 0x4444;
    rig.h.pc.cli();
    rig.call(service_function::write_text, 2);
    EXPECT_TRUE(rig.regs().interrupts_enabled());
    EXPECT_EQ(rig.regs().bx.x, 5);
    EXPECT_EQ(rig.regs().cx.x, 0x1E07);
    EXPECT_EQ(rig.regs().dx.x, text_record);
    EXPECT_EQ(rig.regs().di, 0x4444);
}

TEST(ServiceHandler, UnknownFunctionIsInvalidFunction) {
    Rig rig;
    rig.install();
    for (uint8_t function : {0, 9, 0x66, 0xFF}) {
        rig.regs().set_carry(false);
        rig.call(function);
        EXPECT_TRUE(rig.regs().carry()) << int(function);
        EXPECT_EQ(rig.regs().ax.x, invalid_function_code) << int(function);
    }
}

TEST(ForwardedCall, Outcomes) {
    struct Case {
        const char* name;
        bool carry_back;
        uint16_t ax_back;
        bool critical;
        uint8_t critical_code;
        bool carry;
        uint16_t ax;
    };
    const Case cases[] = {
        {"success keeps AX", false, 0x1234, false, 0, false, 0x1234},
        {"failure: AH = 1, AL as returned", true, 0x4502, false, 0, true, 0x0102},
        {"critical error takes precedence over carry clear", false, 0x0000, true, 2, true, 2},
        {"critical error takes precedence over carry set", true, 0x0053, true, 12, true, 12},
        {"write-protect (code 0) shows as DOS error 83", true, 0x0053, true, 0, true, 0x0153},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.install();
        rig.script([&c](pc::Pc& p) {
            EXPECT_EQ(p.regs.ax.x, 0x3600) << c.name;  // the stacked word
            p.regs.bx.x = 0xBEEF;
            if (c.critical) {
                p.regs.di = uint16_t(0xA500 | c.critical_code);
                p.interrupt(0x24);
                EXPECT_EQ(p.regs.ax.l(), 3) << c.name;
            }
            p.regs.ax.x = c.ax_back;
            p.regs.set_carry(c.carry_back);
        });
        rig.call(service_function::hook_critical_errors);
        rig.regs().ax.set_l(scripted_interrupt);
        rig.call(service_function::any_interrupt, 0x3600);
        EXPECT_EQ(rig.regs().carry(), c.carry) << c.name;
        EXPECT_EQ(rig.regs().ax.x, c.ax) << c.name;
        EXPECT_EQ(rig.regs().bx.x, 0xBEEF) << c.name;
        rig.call(service_function::release_critical_errors);
    }
}

TEST(ForwardedCall, InterruptThatLeavesCarryAloneSucceeds) {
    Rig rig;
    rig.install();
    rig.script([](pc::Pc& p) { p.regs.ax.x = 0x001A; });
    rig.regs().set_carry(true);
    rig.regs().ax.set_l(scripted_interrupt);
    rig.call(service_function::any_interrupt, 0x0E02);
    EXPECT_FALSE(rig.regs().carry());
    EXPECT_EQ(rig.regs().ax.x, 0x001A);
}

TEST(ForwardedCall, CriticalErrorCodeIsClearedBeforeEachCall) {
    Rig rig;
    rig.install();
    rig.call(service_function::hook_critical_errors);
    bool fail = true;
    rig.dos.other = [&fail](pc::Pc& p) {
        if (fail) {
            p.regs.di = 2;
            p.interrupt(0x24);
        }
        p.regs.set_carry(false);
    };
    rig.call(service_function::dos_call, 0x3600);
    EXPECT_TRUE(rig.regs().carry());
    EXPECT_EQ(rig.regs().ax.x, 2);
    fail = false;
    rig.call(service_function::dos_call, 0x3600);
    EXPECT_FALSE(rig.regs().carry());
    EXPECT_EQ(rig.regs().ax.x, 0x3600);
}

TEST(CriticalErrors, HookAndReleaseWithMisuseRefused) {
    Rig rig;
    rig.install();
    rig.call(service_function::release_critical_errors);  // without a hook
    EXPECT_TRUE(rig.regs().carry());
    EXPECT_EQ(rig.h.pc.vector(0x24), FakeDos::default_critical);

    rig.call(service_function::hook_critical_errors);
    EXPECT_FALSE(rig.regs().carry());
    EXPECT_EQ(rig.h.pc.vector(0x24), critical_error_handler_address);
    rig.call(service_function::hook_critical_errors);  // a second hook
    EXPECT_TRUE(rig.regs().carry());
    EXPECT_EQ(rig.service.previous_critical_vector, FakeDos::default_critical);

    rig.call(service_function::release_critical_errors);
    EXPECT_FALSE(rig.regs().carry());
    EXPECT_EQ(rig.h.pc.vector(0x24), FakeDos::default_critical);
}

TEST(CriticalErrors, SavedVectorWithoutHandlerIsNeverPutBack) {
    Rig rig;
    rig.install();
    rig.h.pc.memory.write_far(pc::seg::ivt, 0x24 * 4, pc::FarPtr{0, 0});
    rig.call(service_function::hook_critical_errors);
    rig.call(service_function::release_critical_errors);
    EXPECT_EQ(rig.h.pc.vector(0x24), fail_critical_error_address);
    rig.regs().ax.x = 0;
    rig.h.pc.interrupt(0x24);
    EXPECT_EQ(rig.regs().ax.l(), 3);
    EXPECT_EQ(rig.h.pc.unhandled_interrupts(), 0u);
}

TEST(WriteText, CountAndZeroByteEndTheText) {
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t count;
        std::string shown;
    };
    const Case cases[] = {
        {"count 0 writes nothing", "ABC", 0, "...."},
        {"count limits", "ABCD", 3, "ABC."},
        {"a byte 0 ends early", std::string("AB\0D", 4), 4, "AB.."},
        {"a byte 0 first writes nothing", std::string("\0BCD", 4), 4, "...."},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.install();
        for (int col = 10; col < 14; ++col) {
            rig.h.pc.memory.write16(0xB800, uint16_t((4 * 80 + col - 1) * 2), 0x072E);
        }
        rig.text(c.bytes, c.count);
        rig.regs().bx.x = 10;
        rig.regs().cx.set_l(0x1E);
        rig.call(service_function::write_text, 5);
        auto screen = rig.h.screen();
        EXPECT_EQ(screen.text(5, 10, 13), c.shown) << c.name;
        if (c.shown[0] != '.') {
            EXPECT_EQ(screen.attr(5, 10), 0x1E) << c.name;
        }
    }
}

TEST(WriteText, PageAndCornerPositions) {
    Rig rig;
    rig.install();
    rig.text("Z", 1);
    rig.regs().bx.x = 80;
    rig.regs().cx.set_l(0x70);
    rig.regs().bp = 1;
    rig.call(service_function::write_text, 25);
    EXPECT_EQ(rig.h.pc.memory.read16(0xB800, 4096 + 24 * 160 + 79 * 2), 0x705A);
}

TEST(WriteText, RetraceHandshakeOnlyOnColourWithSyncOn) {
    struct Case {
        const char* name;
        int16_t video;
        bool reads;
    };
    const Case cases[] = {
        {"colour with sync", int16_t(0xB800), true},
        {"sync off", -1, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.install();
        rig.control(control_function::set_video, c.video);
        rig.text("HELLO", 5);
        rig.regs().bx.x = 1;
        uint64_t before = rig.h.pc.crt().reads();
        rig.call(service_function::write_text, 1);
        EXPECT_EQ(rig.h.pc.crt().reads() > before, c.reads) << c.name;
        EXPECT_EQ(rig.h.screen().text(1, 1, 5), "HELLO") << c.name;
        EXPECT_TRUE(rig.regs().interrupts_enabled()) << c.name;
    }
}

TEST(WriteText, HandshakePerCellOnThePortFromTheBiosDataArea) {
    Rig rig;
    rig.install();
    // The status port is the BIOS's CRT controller port plus 6: move it to see it followed.
    rig.h.pc.memory.write16(pc::seg::bios_data, pc::bda::crt_port, 0x03B4);
    struct Read {
        bool interrupts;
        uint8_t value;
        int cells_written;
    };
    std::vector<Read> reads;
    const uint8_t pattern[] = {1, 0, 0, 1};  // still blank, drawing, drawing, blank
    rig.h.pc.ports.map(
        0x3BA,
        [&] {
            uint8_t value = pattern[reads.size() % 4];
            int written = 0;
            for (uint16_t col = 0; col < 2; ++col) {
                written += rig.h.pc.memory.read8(0xB800, uint16_t(col * 2)) != 0x20;
            }
            reads.push_back({rig.regs().interrupts_enabled(), value, written});
            return value;
        },
        nullptr);
    rig.text("AB", 2);
    rig.regs().bx.x = 1;
    rig.call(service_function::write_text, 1);
    ASSERT_EQ(reads.size(), 8u);
    for (size_t i = 0; i < reads.size(); ++i) {
        bool waiting_for_blank = i % 4 >= 2;
        EXPECT_EQ(reads[i].interrupts, !waiting_for_blank) << i;
        EXPECT_EQ(reads[i].cells_written, int(i / 4)) << i;
    }
    EXPECT_EQ(rig.h.screen().text(1, 1, 2), "AB");
    EXPECT_TRUE(rig.regs().interrupts_enabled());
}

TEST(WriteText, MonochromeWritesWithoutWaiting) {
    Rig rig(pc::Adapter::mono);
    rig.install();
    rig.service.retrace_sync = 1;  // only honoured for B800h
    rig.text("MONO", 4);
    rig.regs().bx.x = 1;
    uint64_t before = rig.h.pc.crt().reads();
    rig.call(service_function::write_text, 1);
    EXPECT_EQ(rig.h.pc.crt().reads(), before);
    EXPECT_EQ(rig.h.screen().text(1, 1, 4), "MONO");
}

TEST(WriteText, StatusPortThatNeverChangesDoesNotHang) {
    Rig rig;
    rig.install();
    // A CRT controller where no adapter answers: its status port reads FFh for ever.
    rig.h.pc.memory.write16(pc::seg::bios_data, pc::bda::crt_port, 0x0300);
    rig.text("OK", 2);
    rig.regs().bx.x = 1;
    rig.call(service_function::write_text, 1);
    EXPECT_EQ(rig.h.screen().text(1, 1, 2), "OK");
}

TEST(TransferArea, IsTheServicesOwn) {
    Rig rig;
    rig.install();
    rig.call(service_function::set_transfer_area);
    EXPECT_EQ(rig.dos.transfer_area, transfer_area_address);
    EXPECT_EQ(rig.regs().ds, pc::layout::program_data);
}

TEST(ErrorTone, TwoSpeakerNotesHighOneShorter) {
    Rig rig;
    rig.install();
    uint8_t gate = rig.h.pc.in(0x61);
    rig.call(service_function::error_tone);
    ASSERT_EQ(rig.h.sound.tones.size(), 2u);
    const pc::ToneRecord& high = rig.h.sound.tones[0];
    const pc::ToneRecord& low = rig.h.sound.tones[1];
    EXPECT_EQ(high.source, pc::ToneSource::speaker_port);
    EXPECT_EQ(low.source, pc::ToneSource::speaker_port);
    EXPECT_NEAR(high.hz, 896.5, 0.5);
    EXPECT_NEAR(low.hz, 751.8, 0.5);
    EXPECT_NEAR(high.ticks / pc::ticks_per_second, 0.0328, 0.001);
    EXPECT_NEAR(low.ticks / pc::ticks_per_second, 0.0474, 0.001);
    EXPECT_LT(high.ticks, low.ticks);
    EXPECT_EQ(rig.h.pc.in(0x61), gate);
}

}  // namespace
}  // namespace voltab::dos
