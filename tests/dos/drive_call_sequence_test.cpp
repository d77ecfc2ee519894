// The DOS calls that drive_directory_call and call_interrupt make, seen by a stand-in DOS.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/drive_calls.h"
#include "dos/resident_service.h"
#include "platform/pc/layout.h"
#include "tests/dos/fake_dos.h"
#include "tests/support/headless.h"

namespace voltab::dos {
namespace {

using test::FakeDos;

// DS during the directory calls, and ES when a caller passes -1, must both hold this segment.
constexpr uint16_t data_segment = pc::layout::program_data;

struct Rig {
    Rig() : dos(h.pc) {
        int16_t function = control_function::install;
        int16_t status = 0;
        service_control(h.pc, service, function, status);
        dos.log.clear();
    }

    int16_t directory(int16_t function, int16_t& drive, std::string& path) {
        // No expected result equals 12345, so a call that forgets to store its error fails the
        // comparison.
        int16_t error = 12345;
        drive_directory_call(h.pc, function, drive, path, error);
        return error;
    }
    std::vector<uint8_t> functions() const {
        std::vector<uint8_t> out;
        for (const FakeDos::Call& c : dos.log) {
            out.push_back(uint8_t(c.ax >> 8));
        }
        return out;
    }
    std::string asciiz(pc::Pc& p, uint16_t offset) {
        return p.memory.read_asciiz(p.regs.ds, offset);
    }

    ::voltab::test::HeadlessPc h;
    // Must stay declared after `h`, because its constructor installs handlers and vectors on
    // `h.pc`.
    FakeDos dos;
    ResidentService service;
};

TEST(DriveDirectoryCall, GetDirectoryGoesThroughTheServiceInsideABracket) {
    Rig rig;
    rig.dos.current_drive = 3;  // D:
    uint8_t asked_drive = 0xFF;
    // FakeDos answers 19h, 1Ah, 25h and 35h itself, so 47h is the one call that reaches this hook.
    rig.dos.other = [&](pc::Pc& p) {
        ASSERT_EQ(p.regs.ax.h(), 0x47);
        asked_drive = p.regs.dx.l();
        EXPECT_EQ(p.regs.ds, data_segment);
        // The explicit length keeps the byte zero in the string; built from the literal alone, it
        // would end before it.
        p.memory.write_string(p.regs.ds, p.regs.si, std::string("UTIL\0", 5));
        p.regs.set_carry(false);
    };
    std::string path(65, ' ');
    int16_t drive = 0x0104;  // only the low byte counts
    EXPECT_EQ(rig.directory(1, drive, path), 0);
    EXPECT_EQ(asked_drive, 4);
    EXPECT_EQ(drive, 4);
    // Just the name and its byte zero are copied back, 5 bytes here, so the other 60 characters
    // keep the caller's spaces.
    EXPECT_EQ(path, std::string("UTIL\0", 5) + std::string(60, ' '));

    // 35h reads a vector and 25h sets it, 47h does the work, 19h asks for the default drive and
    // the last 25h puts the vector back. ASSERT guards the indexing of `log` below.
    ASSERT_EQ(rig.functions(), (std::vector<uint8_t>{0x35, 0x25, 0x47, 0x19, 0x25}));
    const auto& log = rig.dos.log;
    EXPECT_TRUE(log[2].via_service);
    // FakeDos notes the vector on entry to each call, so this shows the program's handler was in
    // place while 47h ran. The last check shows it was gone afterwards.
    EXPECT_EQ(log[2].critical_vector, critical_error_handler_address);
    EXPECT_FALSE(log[3].via_service);  // 19h is asked directly
    EXPECT_EQ(rig.h.pc.vector(0x24), FakeDos::default_critical);
}

TEST(DriveDirectoryCall, DosCallsPerFunction) {
    struct Case {
        const char* name;
        int16_t function;
        int16_t drive;
        // 0 makes nothing fail, since no case sends function 00h to DOS.
        uint8_t failing;  // a DOS function that returns carry set with error 15
        std::vector<uint8_t> calls;
        int16_t error;
    };
    // A failure reads as 0100h plus DOS's code: AL = 15 (0Fh) gives 010Fh. A failed select must
    // keep 3Bh from running, or the directory would change although the drive did not.
    const Case cases[] = {
        {"change: select, then change directory", 2, 4, 0, {0x0E, 0x3B}, 0},
        {"change with drive 0: directory only", 2, 0, 0, {0x3B}, 0},
        {"failed select stops the change", 2, 26, 0x0E, {0x0E}, 0x010F},
        {"failed change after a select", 2, 4, 0x3B, {0x0E, 0x3B}, 0x010F},
        {"make directory", 3, 0, 0, {0x39}, 0},
        {"remove directory", 4, 0, 0, {0x3A}, 0},
        {"remove directory failing", 4, 0, 0x3A, {0x3A}, 0x010F},
        {"unknown function: no DOS call", 5, 0, 0, {}, unknown_function_error},
        {"function 0: no DOS call", 0, 0, 0, {}, unknown_function_error},
    };
    for (const Case& c : cases) {
        Rig rig;
        std::vector<std::string> paths;
        uint8_t selected = 0xFF;
        rig.dos.other = [&](pc::Pc& p) {
            uint8_t function = p.regs.ax.h();
            // 0Eh takes a drive in DL and has no path, so reading DS:DX for it would record a
            // meaningless string.
            if (function == 0x0E) {
                selected = p.regs.dx.l();
            } else {
                paths.push_back(p.memory.read_asciiz(p.regs.ds, p.regs.dx.x));
            }
            // Carry is written on every call, set or clear, so no result depends on what the flag
            // held before.
            p.regs.set_carry(function == c.failing);
            if (function == c.failing) {
                p.regs.ax.x = 15;
            }
        };
        std::string path = std::string("\\UTIL") + '\0';
        int16_t drive = c.drive;
        EXPECT_EQ(rig.directory(c.function, drive, path), c.error) << c.name;
        // The opening 35h, 25h and closing 19h, 25h are expected in every case, even for an
        // unknown function that makes no call between them.
        std::vector<uint8_t> expected = {0x35, 0x25};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.insert(expected.end(), {0x19, 0x25});
        EXPECT_EQ(rig.functions(), expected) << c.name;
        // The hook answers 0Eh without touching `current_drive`, which stays 2 (C:). The result is
        // therefore 2 + 1 = 3 even after drive 4 was selected.
        EXPECT_EQ(drive, 3) << c.name;  // the default drive, also after a failure
        for (const std::string& seen : paths) {
            EXPECT_EQ(seen, "\\UTIL") << c.name;
        }
        // 0Eh counts drives from 0 and the caller counts from 1, so drive 4 must arrive as DL = 3
        // and drive 26 as 25.
        if (c.drive != 0 && c.function == 2) {
            EXPECT_EQ(selected, c.drive - 1) << c.name;
        }
        EXPECT_EQ(path, std::string("\\UTIL") + '\0') << c.name;
    }
}

TEST(DriveDirectoryCall, PathWithoutItsByteZeroStillEndsForDos) {
    Rig rig;
    std::string seen;
    rig.dos.other = [&](pc::Pc& p) {
        seen = p.memory.read_asciiz(p.regs.ds, p.regs.dx.x);
        p.regs.set_carry(false);
    };
    // Three characters and no stored byte zero: the call has to add the end itself, or DOS would
    // read on into whatever follows in memory.
    std::string path = "NEW";
    int16_t drive = 0;
    rig.directory(3, drive, path);
    EXPECT_EQ(seen, "NEW");
}

TEST(DriveDirectoryCall, ShortStringGetsWhatFits) {
    Rig rig;
    rig.dos.other = [](pc::Pc& p) {
        p.memory.write_string(p.regs.ds, p.regs.si, std::string("PROJECTS\0", 9));
        p.regs.set_carry(false);
    };
    // The string is never grown: of the 9 bytes DOS returns, two fit, so "PR" comes back without a
    // byte zero and the call still reports success.
    std::string path = "ab";
    int16_t drive = 0;
    EXPECT_EQ(rig.directory(1, drive, path), 0);
    EXPECT_EQ(path, "PR");
}

TEST(DriveDirectoryCall, FailedGetDirectoryLeavesTheStringAsItWas) {
    Rig rig;
    rig.dos.other = [](pc::Pc& p) {
        p.regs.ax.x = 15;
        p.regs.set_carry(true);
    };
    std::string path(65, ' ');
    int16_t drive = 26;
    EXPECT_EQ(rig.directory(1, drive, path), 0x010F);
    // With carry set nothing is copied back, so a caller's string is not overwritten by a buffer
    // DOS never filled.
    EXPECT_EQ(path, std::string(65, ' '));
    EXPECT_EQ(drive, 3);
}

TEST(DriveDirectoryCall, WriteProtectCriticalErrorIsDosError83) {
    Rig rig;
    rig.dos.other = [](pc::Pc& p) {
        p.regs.di = 0;  // write-protect
        // Raises the critical error from inside the DOS call, as DOS does, so it runs the handler
        // that is in place during the bracket. AL = 3 tells DOS to fail the call.
        p.interrupt(0x24);
        EXPECT_EQ(p.regs.ax.l(), 3);
        p.regs.ax.x = 83;
        p.regs.set_carry(true);
    };
    std::string path = std::string("\\NEW") + '\0';
    int16_t drive = 0;
    // Critical code 0 alone would look like success, so what counts is the 83 DOS returns with
    // carry: 0100h + 53h = 0153h.
    EXPECT_EQ(rig.directory(3, drive, path), 0x0153);
}

TEST(DriveDirectoryCall, KeepsTheCallersRegistersAndStack) {
    Rig rig;
    rig.dos.other = [](pc::Pc& p) { p.regs.set_carry(false); };
    // Taken after the service is installed, so the comparison covers the directory call alone.
    pc::Registers before = rig.h.pc.regs;
    std::string path(65, ' ');
    int16_t drive = 0;
    rig.directory(1, drive, path);
    const pc::Registers& after = rig.h.pc.regs;
    EXPECT_EQ(after.ds, before.ds);
    EXPECT_EQ(after.sp, before.sp);
    EXPECT_EQ(after.ax.x, before.ax.x);
    EXPECT_EQ(after.flags, before.flags);
}

TEST(DriveDirectoryCall, WithoutTheServiceNothingSucceeds) {
    ::voltab::test::HeadlessPc h;
    // Set up without Rig, which would install the service. The hook below reports success for any
    // call that reaches it, so the error cannot come from DOS.
    FakeDos dos(h.pc);
    dos.other = [](pc::Pc& p) { p.regs.set_carry(false); };
    std::string path(65, ' ');
    int16_t function = 1;
    int16_t drive = 0;
    int16_t error = 0;
    // Starts with carry clear, so the error is not just a flag left over from before.
    h.pc.regs.set_carry(false);
    drive_directory_call(h.pc, function, drive, path, error);
    EXPECT_NE(error, 0);
    // 19h does not go through the service, so the default drive is still found: 2 + 1 = 3.
    EXPECT_EQ(drive, 3);
}

// Arguments go in and results come back through the same fields, so tests read them after `call`.
// The defaults aim at the scripted interrupt 60h, and 777 is an error value that no test expects.
struct InterruptArgs {
    int16_t ds = -1, error = 777, intno = 0x60, es = -1, si = 0, di = 0;
    int16_t ah = 0, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0, dl = 0;
    void call(pc::Pc& p) {
        // All of these are int16_t, so the compiler cannot catch two swapped arguments; the order
        // must match `call_interrupt` exactly.
        call_interrupt(p, ds, error, intno, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    }
};

constexpr pc::FarPtr scripted_handler{0x5000, 0x0000};

void script(pc::Pc& p, std::function<void(pc::Pc&)> body) {
    // `body` is copied into the handler and outlives this function, but anything it captures by
    // reference must live until the interrupt is made. The retf2 exit drops the stacked flags, so
    // the carry set by `body` reaches the caller; an iret would bring back the old one.
    p.install_handler(scripted_handler, [body](pc::Pc& q) {
        body(q);
        return pc::HandlerExit::retf2;
    });
    p.set_vector(0x60, scripted_handler);
}

TEST(CallInterrupt, RegistersInAndOut) {
    Rig rig;
    pc::Registers seen;
    pc::FarPtr critical_vector{};
    script(rig.h.pc, [&](pc::Pc& p) {
        // Copied before the lines below overwrite the registers with the values to be returned.
        seen = p.regs;
        critical_vector = p.vector(0x24);
        p.regs.ax.x = 0x0102;
        p.regs.bx.x = 0x0304;
        p.regs.cx.x = 0x0506;
        p.regs.dx.x = 0x0708;
        p.regs.di = 0x0909;
        p.regs.si = 0x0A0A;
        p.regs.es = 0x0B0B;
        p.regs.set_carry(false);
    });
    InterruptArgs a;
    a.intno = 0x0160;  // only the low byte counts
    a.ah = 0x1136;     // the high bytes stay as they were
    a.al = 0x2200;
    a.bh = 0x33AB;
    a.bl = 0x44CD;
    a.ch = 0x55EF;
    a.cl = 0x6601;
    a.dh = 0x7702;
    a.dl = int16_t(0x8803);
    a.si = 0x1234;
    a.di = 0x5678;
    a.ds = 0x4000;
    a.call(rig.h.pc);

    EXPECT_EQ(seen.ax.x, 0x3600);
    EXPECT_EQ(seen.bx.x, 0xABCD);
    EXPECT_EQ(seen.cx.x, 0xEF01);
    EXPECT_EQ(seen.dx.x, 0x0203);
    EXPECT_EQ(seen.si, 0x1234);
    EXPECT_EQ(seen.di, 0x5678);
    EXPECT_EQ(seen.ds, 0x4000);
    EXPECT_EQ(seen.es, data_segment);  // -1: the program's own
    EXPECT_EQ(critical_vector, critical_error_handler_address);

    EXPECT_EQ(a.error, 0);
    // Each result replaces just the low byte: AX = 0102h puts 01h into 1136h, giving 1101h, and
    // 02h into 2200h, giving 2202h.
    EXPECT_EQ(a.ah, 0x1101);
    EXPECT_EQ(a.al, 0x2202);
    EXPECT_EQ(a.bh, 0x3303);
    EXPECT_EQ(a.bl, 0x4404);
    EXPECT_EQ(a.ch, 0x5505);
    EXPECT_EQ(a.cl, 0x6606);
    EXPECT_EQ(a.dh, 0x7707);
    EXPECT_EQ(a.dl, int16_t(0x8808));
    EXPECT_EQ(a.di, 0x0909);
    EXPECT_EQ(a.si, 0x1234);  // kept
    // The handler left 0B0Bh in ES, but that is not passed back; the -1 is replaced by the segment
    // that was used.
    EXPECT_EQ(a.es, int16_t(data_segment));
    EXPECT_EQ(rig.h.pc.vector(0x24), FakeDos::default_critical);
}

TEST(CallInterrupt, FailureCodes) {
    struct Case {
        const char* name;
        bool critical;
        // Critical error code handed to interrupt 24h in DI; unused when `critical` is false.
        uint8_t code;
        uint16_t ax_back;
        bool carry_back;
        int16_t error;
    };
    // With carry set just AL counts: 7705h gives 0100h + 05h = 0105h. A critical code other than 0
    // is reported as it is, even when the call comes back with carry clear.
    const Case cases[] = {
        {"carry set: 0100h + AL", false, 0, 0x7705, true, 0x0105},
        {"critical error", true, 2, 0x0000, false, 2},
        {"write-protect: DOS's 83", true, 0, 0x0053, true, 0x0153},
        {"no carry, no error: AX = FFFFh is not an error", false, 0, 0xFFFF, false, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        script(rig.h.pc, [&c](pc::Pc& p) {
            if (c.critical) {
                p.regs.di = c.code;
                p.interrupt(0x24);
            }
            p.regs.ax.x = c.ax_back;
            p.regs.set_carry(c.carry_back);
        });
        InterruptArgs a;
        a.ah = 0x36;
        a.es = 0x1234;
        a.call(rig.h.pc);
        // On failure AH and AL carry the error too, so 0105h gives 1 and 5. Without one they hold
        // the interrupt's own AX, so FFFFh gives 255 and 255.
        uint16_t ax = c.error == 0 ? c.ax_back : uint16_t(c.error);
        EXPECT_EQ(a.error, c.error) << c.name;
        EXPECT_EQ(a.ah, ax >> 8) << c.name;
        EXPECT_EQ(a.al, ax & 0xFF) << c.name;
        EXPECT_EQ(a.es, 0x1234) << c.name;
    }
}

}  // namespace
}  // namespace voltab::dos
