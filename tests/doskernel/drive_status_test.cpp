// A look at the drives without DOS calls (--list, --check, --watch's rounds): each drive's
// state with why it is not ready, a pass begun without a key read, and the drives named
// alone asked.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/doskernel/kernel_fixture.h"
#include "tests/support/fault_fs.h"
#include "tests/support/thread_helpers.h"

namespace voltab::doskernel::test {
namespace {

using namespace ::voltab::test;
using namespace std::chrono_literals;

// Healthy calls take microseconds; a loaded machine may hold them up for many milliseconds.
constexpr std::chrono::milliseconds deadline = 1s;

// A screen whose showing lets the blocked calls through.
class LetThrough final : public pc::Display {
  public:
    explicit LetThrough(FaultFs& faults) : faults_(faults) {}
    void present(pc::Showing) override { faults_.release(); }

  private:
    FaultFs& faults_;
};

class DriveLook : public ::testing::Test {
  protected:
    DriveLook()
        : c_root(tree.dir("c")), n_root(tree.dir("n")), dos([&] {
              DriveMapping away{'Q', tree.dir("q")};
              away.unmounted = true;
              KernelOptions o = KernelHarness::options(
                  {{'C', c_root}, {'G', tree.path() + "/gone"}, {'N', n_root}, away}, "/",
                  deadline);
              o.helpers = voltab::test::thread_helpers(faults);
              return o;
          }()) {}

    ~DriveLook() override { faults->release(); }

    const DriveStatus& of(const std::vector<DriveStatus>& statuses, char letter) {
        for (const DriveStatus& s : statuses) {
            if (s.letter == letter) {
                return s;
            }
        }
        ADD_FAILURE() << letter << ": is not among the statuses";
        return statuses.front();
    }

    TempTree tree;
    std::shared_ptr<FaultFs> faults = std::make_shared<FaultFs>();
    std::string c_root;
    std::string n_root;
    KernelHarness dos;
};

TEST_F(DriveLook, SaysWhyADriveIsNotReady) {
    faults->fail(Call::statvfs, n_root, EIO);
    const std::vector<DriveStatus> statuses = dos.kernel.drive_statuses();
    ASSERT_EQ(statuses.size(), 4u);
    struct Case {
        char letter;
        bool ready;
        bool answered;
        int fault;
        bool unmounted;
    };
    for (const Case& c : {Case{'C', true, true, 0, false}, Case{'G', false, true, ENOENT, false},
                          Case{'N', false, true, EIO, false}, Case{'Q', false, false, 0, true}}) {
        SCOPED_TRACE(c.letter);
        const DriveStatus& s = of(statuses, c.letter);
        EXPECT_EQ(s.ready, c.ready);
        EXPECT_EQ(s.answered, c.answered);
        EXPECT_EQ(s.fault, c.fault);
        EXPECT_EQ(s.unmounted, c.unmounted);
    }
}

// Within a pass an answer serves each use once, so a look after a directory call would be
// that call's answer: a pass begun anew asks the drive again, as a key read would, and that
// answer serves the pass's directory call in turn.
TEST_F(DriveLook, APassBegunAnewAsksTheDrivesAgain) {
    std::string out;
    ASSERT_FALSE(dos.current_directory(14, out).carry);  // N:, its answer for the pass
    faults->fail(Call::statvfs, n_root, EIO);
    dos.kernel.begin_pass();
    const DriveStatus after = of(dos.kernel.drive_statuses(), 'N');
    EXPECT_FALSE(after.ready);
    EXPECT_EQ(after.fault, EIO);
    faults->fail(Call::statvfs, n_root, 0, 0);
    EXPECT_TRUE(dos.current_directory(14, out).carry) << "the look's answer, for this pass";
    dos.kernel.begin_pass();
    EXPECT_TRUE(of(dos.kernel.drive_statuses(), 'N').ready);
}

// A drive asked in one pass and not looked at there (a key typed while a slow share's answer is
// on its way): an answer still on its way when the next pass asks serves that pass, rather
// than the drive being asked twice, the second question waiting behind the first. One that
// came before the pass began is of the pass before, and the drive is asked anew.
TEST_F(DriveLook, AnAnswerOnItsWayServesTheNextPassOneThatCameDoesNot) {
    std::string out;
    faults->block(Call::statvfs, n_root);
    faults->fail(Call::statvfs, n_root, EIO, 1);        // the first call's answer, once let through
    ASSERT_FALSE(dos.current_directory(3, out).carry);  // C:, with N: asked beside it
    dos.kernel.begin_pass();
    // Let through once the look waits on it (the wait shows the screen after a frame's time),
    // so that the answer is still on its way when the look asks.
    LetThrough let_through(*faults);
    dos.h.pc.set_display(&let_through);
    const DriveStatus on_its_way = of(dos.kernel.drive_statuses(), 'N');
    dos.h.pc.set_display(nullptr);
    EXPECT_EQ(on_its_way.fault, EIO) << "the answer that was on its way, not a second one";

    dos.kernel.begin_pass();
    ASSERT_FALSE(dos.current_directory(3, out).carry);
    std::this_thread::sleep_for(50ms);  // N:'s answer comes, and waits unread
    faults->fail(Call::statvfs, n_root, EIO, 1);
    dos.kernel.begin_pass();
    EXPECT_EQ(of(dos.kernel.drive_statuses(), 'N').fault, EIO) << "asked anew";
}

// A drive that does not answer costs its deadline once: the next pass finds it still stuck and
// says so at once, and once its call is back the pass after that has it ready again.
TEST_F(DriveLook, AStuckDriveIsNotReadyAtOnceUntilItsCallIsBack) {
    faults->block(Call::statvfs, n_root);
    auto begin = std::chrono::steady_clock::now();
    const DriveStatus first = of(dos.kernel.drive_statuses(), 'N');
    EXPECT_GE(std::chrono::steady_clock::now() - begin, deadline - 50ms);
    EXPECT_FALSE(first.ready);
    EXPECT_FALSE(first.answered);

    dos.kernel.begin_pass();
    begin = std::chrono::steady_clock::now();
    const DriveStatus stuck = of(dos.kernel.drive_statuses(), 'N');
    EXPECT_LT(std::chrono::steady_clock::now() - begin, deadline / 2);
    EXPECT_FALSE(stuck.ready);
    EXPECT_FALSE(stuck.answered);

    faults->release();
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        dos.kernel.begin_pass();
        ready = of(dos.kernel.drive_statuses(), 'N').ready;
        if (!ready) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_TRUE(ready);
}

// The drives named alone are asked: one that hangs beside them costs them nothing.
TEST_F(DriveLook, TheDrivesNamedAloneAreAsked) {
    faults->block(Call::statvfs, c_root);
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<DriveStatus> statuses =
        dos.kernel.drive_statuses({uint8_t('N' - 'A'), uint8_t('B' - 'A')});
    EXPECT_LT(std::chrono::steady_clock::now() - begin, deadline / 2);
    ASSERT_EQ(statuses.size(), 1u) << "B: is not mapped";
    EXPECT_EQ(statuses[0].letter, 'N');
    EXPECT_TRUE(statuses[0].ready);
    EXPECT_EQ(faults->calls_blocked(), 0) << "C: was asked";
    EXPECT_TRUE(dos.kernel.mapped(uint8_t('Q' - 'A')));
    EXPECT_FALSE(dos.kernel.mapped(uint8_t('B' - 'A')));
}

}  // namespace
}  // namespace voltab::doskernel::test
