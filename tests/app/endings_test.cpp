#include "app/endings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dos/resident_service.h"
#include "tests/report/report_fixture.h"
#include "tests/support/spawner.h"
#include "tests/support/system_fixture.h"

namespace voltab::app {
namespace {

using core::Place;
using core::System;
using test::SystemFixture;
using test::TempDir;

struct Drives {
    TempDir c, d;
    Drives() {
        c.write("UTIL/VOLTAB.DAT", test::notes_file());
        d.make_dir("WORK");
    }
    std::vector<doskernel::DriveMapping> mapping() const {
        return {{'C', c.path().string()}, {'D', d.path().string()}};
    }
};

// Every way the program ends gives interrupt 66h back as it was before start-up.
TEST(Endings, EveryEndingRemovesTheService) {
    struct Case {
        const char* name;
        std::vector<pc::Keystroke> keys;  // each typed once the program waits
        bool remove_notes;                // VOLTAB.DAT missing
        int exit_status;
    };
    const Case cases[] = {
        {"normal termination", {{0, 27}, {0, 'Y'}}, false, 0},
        {"logged termination", {{0, 'D'}, {68, 0}}, false, 0},
        {"description file missing", {{0, 'D'}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drives drives;
        if (c.remove_notes) {
            std::filesystem::remove(drives.c.path() / "UTIL/VOLTAB.DAT");
        }
        SystemFixture f(drives.mapping(), pc::Adapter::color, drives.c.path().string());
        pc::FarPtr before = f.h.pc.vector(dos::service_interrupt);
        for (auto k : c.keys) {
            f.h.keys.add_when_idle(k);
        }
        auto r = f.run(f.start());
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_status, c.exit_status);
        EXPECT_EQ(f.h.pc.vector(dos::service_interrupt), before);
        EXPECT_FALSE(f.sys.service.installed);
        EXPECT_EQ(f.kernel.exit_code(), std::optional<int>(c.exit_status));
    }
}

// Keys typed when the program waits, with something done to the drives just before one of
// them: the way a directory disappears while the list is on the screen.
class KeysWithAction final : public pc::KeySource {
  public:
    KeysWithAction(std::vector<pc::Keystroke> keys, size_t before, std::function<void()> action)
        : keys_(std::move(keys)), before_(before), action_(std::move(action)) {}
    std::optional<pc::Keystroke> poll() override { return std::nullopt; }
    std::optional<pc::Keystroke> wait(pc::Duration) override {
        if (next_ == keys_.size()) {
            throw test::ScriptEnded();
        }
        if (next_ == before_) {
            action_();
        }
        return keys_[next_++];
    }

  private:
    std::vector<pc::Keystroke> keys_;
    size_t next_ = 0;
    size_t before_;
    std::function<void()> action_;
};

TEST(Endings, AFatalDriveErrorEndsThroughFinalExitWithoutTheService) {
    Drives drives;
    auto work = drives.d.path() / "WORK";
    // D: is current in WORK, so the list holds D:\WORK; WORK goes before D is pressed.
    SystemFixture f(drives.mapping(), pc::Adapter::color, work.string());
    KeysWithAction keys({{0, 'D'}, {0, 'D'}}, 1, [&] { std::filesystem::remove_all(work); });
    f.h.pc.set_key_source(&keys);
    pc::FarPtr before = f.h.pc.vector(dos::service_interrupt);
    auto r = f.run(f.start());
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_status, exit_status_fatal);
    EXPECT_EQ(f.h.pc.vector(dos::service_interrupt), before);
    bool found = false;
    auto s = f.screen();
    for (int row = 1; row <= 25; ++row) {
        if (s.text(row, 1, 35) == "Error 259  returned by the routine!") {
            found = true;
            EXPECT_EQ(s.attr(row, 1), 12);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(f.h.sound.tones.back().hz, 5000);
}

TEST(Endings, RemovingTheServiceAfterASignalRestoresTheVector) {
    Drives drives;
    SystemFixture f(drives.mapping());
    pc::FarPtr before = f.h.pc.vector(dos::service_interrupt);
    f.start();
    EXPECT_NE(f.h.pc.vector(dos::service_interrupt), before);
    remove_service(f.sys);
    EXPECT_EQ(f.h.pc.vector(dos::service_interrupt), before);
    remove_service(f.sys);  // a second removal changes nothing
    EXPECT_EQ(f.h.pc.vector(dos::service_interrupt), before);
}

// D: on a filesystem of a size the test chooses: its figures as DOS gives them, in the picture
// "###,###,###" from column 38, a figure too wide for it marked with "%" in plain digits.
TEST(Endings, LoggedTerminationShowsTheSpaceOfTheSelectedDrive) {
    using Size = report::test_support::SizedHostFs::Size;
    struct Case {
        const char* name;
        Size d;
        std::string free_line;  // rows 4 and 5 from column 22
        std::string total_line;
    };
    const Case cases[] = {
        {"figures that fit",
         {125000, 100000, 4096},
         "   Free space:  409,600,000",
         "   Total space: 512,000,000"},
        {"figures too wide for the picture",
         {65535, 50000, 32768},
         "   Free space:  %1638400000",
         "   Total space: %2147450880"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drives drives;
        auto fs = std::make_shared<report::test_support::SizedHostFs>();
        fs->sizes[drives.d.path().string()] = c.d;
        SystemFixture f(drives.mapping(), pc::Adapter::color, drives.c.path().string(), fs);
        f.h.key('D');                // drive list
        f.h.extended_when_idle(80);  // pointer to D:
        f.h.key(13);                 // select D:
        f.h.extended_when_idle(68);  // F10 once the report is back
        auto r = f.run(f.start());
        ASSERT_TRUE(r.ended);
        auto s = f.screen();
        EXPECT_EQ(s.text(1, 22, 47), "       Network VOLTAB v3.0");
        EXPECT_EQ(s.attr(1, 22), 15);
        EXPECT_EQ(s.text(2, 22, 55), "(C) VOLTAB developers, LAN edition");
        EXPECT_EQ(s.text(3), std::string(80, ' '));
        EXPECT_EQ(s.text(4, 22), c.free_line + std::string(59 - c.free_line.size(), ' '));
        EXPECT_EQ(s.text(5, 22), c.total_line + std::string(59 - c.total_line.size(), ' '));
        EXPECT_EQ(s.attr(4, 22), 2);
        EXPECT_EQ(s.attr(4, 38), 2);
        EXPECT_EQ(s.attr(5, 38), 2);
        EXPECT_EQ(f.console.row(), 9);
        EXPECT_EQ(f.kernel.current_drive(), 3);  // D:
    }
}

TEST(Endings, LoggedTerminationWritesTheCwdFile) {
    Drives drives;
    TempDir out;
    auto cwd_file = out.path() / "cwd";
    doskernel::KernelOptions o;
    test::HeadlessPc h;
    console::Console con(h.pc);
    o.drives = drives.mapping();
    o.host_cwd = drives.c.path().string();
    o.cwd_file = cwd_file.string();
    o.helpers = hostlink::HelperProcess::start(test::spawner_entry());
    doskernel::DosKernel kernel(h.pc, con, o);
    kernel.install();
    System sys(h.pc, con);
    h.key('D');
    h.extended_when_idle(80);
    h.key(13);
    h.extended_when_idle(68);
    Place p = start_up(sys);
    while (p != Place::ended) {
        p = enter(sys, p);
    }
    kernel.write_cwd_file();
    std::ifstream in(cwd_file);
    std::string path;
    std::getline(in, path);
    EXPECT_EQ(std::filesystem::path(path), drives.d.path());
}

}  // namespace
}  // namespace voltab::app
