// The processes around the kernel: the helper process replaced when it dies, no zombie child
// of ours, and a command's child that holds none of our descriptors while it enters its
// directory.
#include "platform/hostlink/helper_process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hostlink/host_request.h"
#include "platform/hostlink/process_state.h"
#include "platform/hostlink/socket_messages.h"
#include "platform/interpreter/child_process.h"
#include "tests/doskernel/kernel_fixture.h"
#include "tests/harness/wait_until.h"
#include "tests/support/fuse_fixture.h"
#include "tests/support/spawner.h"

namespace voltab::doskernel::test {
namespace {

using namespace ::voltab::test;

using namespace std::chrono_literals;

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// Waits until `pid` has gone, up to `limit`.
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (alive(pid)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The children of this thread, from /proc.
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    std::ifstream list("/proc/self/task/" + std::to_string(::gettid()) + "/children");
    pid_t pid = 0;
    while (list >> pid) {
        out.push_back(pid);
    }
    return out;
}

// The state letter of every child of this thread, a zombie being 'Z'.
std::vector<char> child_states() {
    std::vector<char> out;
    for (pid_t pid : children()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        out.push_back(close != std::string::npos && close + 2 < text.size() ? text[close + 2]
                                                                            : '?');
    }
    return out;
}

// What each descriptor of `pid` is ("socket:[...]", "pipe:[...]", a path), from /proc.
std::vector<std::string> descriptors_of(pid_t pid) {
    std::vector<std::string> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        char target[256] = {};
        ssize_t n = ::readlink((dir + "/" + name).c_str(), target, sizeof target - 1);
        out.push_back(name + " " + (n > 0 ? std::string(target, size_t(n)) : "?"));
    }
    ::closedir(d);
    return out;
}

TEST(HelperProcessLife, NoChildOfOursIsLeftAZombie) {
    std::unique_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    hostlink::HelperLink link(helpers->launch_one().socket, 2s);
    ASSERT_TRUE(link.send(hostlink::HostRequest{}));
    ASSERT_EQ(helpers->helper_pids().size(), 1u);
    // The spawner is our one child, alive (asleep, or caught running); its helper processes
    // are its own.
    const std::vector<char> states = child_states();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states.front() == 'S' || states.front() == 'R') << states.front();

    // Killed, it is reaped at the next launch, which starts a new one: the drives get helpers.
    const std::vector<pid_t> spawner = children();
    ASSERT_EQ(spawner.size(), 1u);
    ASSERT_EQ(::kill(spawner.front(), SIGKILL), 0);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (child_states() != std::vector<char>{'Z'} && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    std::vector<hostlink::Launched> launched = helpers->launch(2);
    ASSERT_EQ(launched.size(), 2u);
    for (const hostlink::Launched& l : launched) {
        EXPECT_GE(l.socket, 0);
        ::close(l.socket);
    }
    EXPECT_EQ(children().size(), 1u);
    EXPECT_NE(children(), spawner) << "the killed spawner is still a child of ours";
    for (char state : child_states()) {
        EXPECT_NE(state, 'Z');
    }
}

TEST(HelperProcessLife, AKilledHelperProcessIsReplacedAtTheNextCall) {
    TempTree tree;
    std::shared_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    KernelOptions options = KernelHarness::options({{'C', tree.dir("c")}, {'D', tree.dir("d")}});
    options.helpers = helpers;
    KernelHarness dos(std::move(options));
    std::string out;
    ASSERT_FALSE(dos.current_directory(3, out).carry);
    ASSERT_EQ(helpers->helper_pids().size(), 1u);
    const pid_t first = helpers->helper_pids().front();

    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(gone_within(first, 5s));
    // The next scan, as the program makes it after a key.
    dos.h.pc.keyboard().push(pc::Keystroke{pc::scan::enter, '\r'});
    dos.h.pc.keyboard().read();

    // Every drive answers again, each through a new helper process.
    for (uint8_t drive : {3, 4}) {
        SCOPED_TRACE(int(drive));
        EXPECT_FALSE(dos.current_directory(drive, out).carry);
        EXPECT_FALSE(dos.call(0x36, 0, 0, 0, drive).carry);
    }
    EXPECT_FALSE(dos.path_call(0x3B, "D:\\").carry);
    // Both drives in one new helper process, as they were before.
    ASSERT_EQ(helpers->helper_pids().size(), 2u);
    EXPECT_TRUE(alive(helpers->helper_pids().back()));
    EXPECT_EQ(helpers->error(), 0);
}

// A file is held by the helper that opened it: once that helper process is gone, reading the
// file finds its drive not ready, however often it is retried, and is never sent to the new
// helper (which would not know the file: "invalid handle"). Other calls get the new helper.
// A fault of our own helpers is no fault of the drive's: the file of a helper that was killed
// is opened again where it was by the helper in its place, and read on (never sent to a helper
// that does not hold it, which would answer "invalid handle").
TEST(HelperProcessLife, AFileOfAKilledHelperIsReadOnWhereItWas) {
    TempTree tree;
    tree.file("c/a.txt", "some text");
    std::shared_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    KernelOptions options = KernelHarness::options({{'C', tree.dir("c")}});
    options.helpers = helpers;
    KernelHarness dos(std::move(options));
    Reply open = dos.path_call(0x3D, "C:\\A.TXT", 0);
    ASSERT_FALSE(open.carry);
    Reply first_read = dos.call(0x3F, 0, open.ax, 4, KernelHarness::io_buffer);
    ASSERT_FALSE(first_read.carry);
    ASSERT_EQ(helpers->helper_pids().size(), 1u);
    const pid_t first = helpers->helper_pids().front();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(gone_within(first, 5s));

    for (const std::string expected : {" tex", "t"}) {
        SCOPED_TRACE(expected);
        Reply read = dos.call(0x3F, 0, open.ax, 4, KernelHarness::io_buffer);
        ASSERT_FALSE(read.carry) << "DOS error " << read.ax;
        EXPECT_EQ(
            dos.h.pc.memory.read_bytes(KernelHarness::data, KernelHarness::io_buffer, read.ax),
            expected);
    }
    EXPECT_FALSE(dos.call(0x3E, 0, open.ax).carry);
    std::string out;
    EXPECT_FALSE(dos.current_directory(3, out).carry);
}

// A UTF-8 text read in CP437 is read on where it was as well: its offset counts what DOS was
// handed, not the file's bytes.
TEST(HelperProcessLife, AUtf8TextOfAKilledHelperIsReadOnInCp437WhereItWas) {
    TempTree tree;
    tree.file("c/notes.txt", "3Caf\xC3\xA9 \xE2\x82\xAC, \xC3\xBC\r\n");
    std::shared_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    KernelOptions options = KernelHarness::options({{'C', tree.dir("c")}});
    options.helpers = helpers;
    options.utf8_text_as_cp437 = true;
    KernelHarness dos(std::move(options));
    Reply open = dos.path_call(0x3D, "C:\\NOTES.TXT", 0);
    ASSERT_FALSE(open.carry);
    std::string read;
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            ASSERT_EQ(helpers->helper_pids().size(), 1u);
            const pid_t first = helpers->helper_pids().front();
            ASSERT_EQ(::kill(first, SIGKILL), 0);
            ASSERT_TRUE(gone_within(first, 5s));
        }
        Reply r = dos.call(0x3F, 0, open.ax, 3, KernelHarness::io_buffer);
        ASSERT_FALSE(r.carry) << "DOS error " << r.ax;
        read += dos.h.pc.memory.read_bytes(KernelHarness::data, KernelHarness::io_buffer, r.ax);
    }
    EXPECT_EQ(read, "3Caf\x82 ?, \x81\r\n");
    EXPECT_FALSE(dos.call(0x3E, 0, open.ax).carry);
}

TEST(HelperProcessLife, TheHelperProcessEndsWhenItsSocketsClose) {
    std::unique_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    std::vector<hostlink::Launched> launched = helpers->launch(3);
    ASSERT_EQ(launched.size(), 3u);
    const pid_t pid = helpers->helper_pids().back();
    for (const hostlink::Launched& l : launched) {
        ASSERT_GE(l.socket, 0);
        EXPECT_TRUE(alive(pid)) << "a socket is still open";
        ::close(l.socket);
    }
    EXPECT_TRUE(gone_within(pid, 5s));
}

class HelperOnASlowShare : public FuseDrive {};

// Killed while its call on a slow share is out: that call is asked again of a new helper, which
// answers it once the share does (a second later), long before the deadline: a fault of our
// own helpers is no fault of the drive's. The other drives answer through a new helper too.
TEST_F(HelperOnASlowShare, ACallOutWithAKilledHelperIsAskedAgainOfTheNextOne) {
    mount("slow");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    std::shared_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    KernelOptions options =
        KernelHarness::options({{'C', tree.dir("c")}, {'N', mount_point}}, "/", 30s);
    options.helpers = helpers;
    KernelHarness dos(std::move(options));
    ASSERT_EQ(helpers->helper_pids().size(), 1u);
    const pid_t helper = helpers->helper_pids().front();
    std::thread killer([helper] {
        std::this_thread::sleep_for(300ms);
        ::kill(helper, SIGKILL);
    });
    std::string out;
    const auto begin = std::chrono::steady_clock::now();
    Reply asked_again = dos.call(0x36, 0, 0, 0, 14);  // N:, whose space takes a second
    const auto took = std::chrono::steady_clock::now() - begin;
    killer.join();
    EXPECT_NE(asked_again.ax, 0xFFFF) << "the killed helper's call was taken for the drive's fault";
    EXPECT_LT(took, 10s) << "it waited for the deadline";
    EXPECT_FALSE(dos.current_directory(3, out).carry);
    EXPECT_TRUE(gone_within(helper, 5s));
}

class HelperOnAHungShare : public FuseDrive {};

// The children of `pid`'s first thread, from /proc.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    pid_t child = 0;
    while (list >> child) {
        out.push_back(child);
    }
    return out;
}

// The ending while a call is stuck on a share that hung from the start: the helper process is
// killed, though nothing had a reason yet to read its pid from the spawner (the call goes
// straight onto its socket, as the start's first calls do).
TEST_F(HelperOnAHungShare, TheEndingKillsAHelperWhosePidWasNeverRead) {
    mount("hang");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    std::shared_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    std::vector<hostlink::Launched> launched = helpers->launch(1);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_GE(launched[0].socket, 0);
    ASSERT_TRUE(hostlink::send_message(
        launched[0].socket,
        hostlink::encode(hostlink::HostRequest{hostlink::request::State{mount_point}})));
    // The helper process as the system has it (the spawner's child), not as its answer says.
    std::vector<pid_t> made;
    harness::wait_until(5s, [&] {
        for (pid_t child : children()) {  // the spawner (and the share's server)
            for (pid_t helper : children_of(child)) {
                made.push_back(helper);
            }
        }
        return !made.empty();
    });
    ASSERT_FALSE(made.empty()) << "no helper process was made";
    helpers.reset();
    ::close(launched[0].socket);
    for (pid_t pid : made) {
        EXPECT_TRUE(harness::wait_until(
            5s, [&] { return hostlink::process_state(pid) != hostlink::ProcessState::running; }))
            << pid << " was left running";
    }
}

class StuckChild : public FuseDrive {};

// A command whose directory is on a share that hangs: the child is stuck entering it, and
// holds nothing of ours but its own pipes, so the drives' sockets close when the kernel closes
// them, and the helpers behind them can end.
TEST_F(StuckChild, HoldsNoneOfTheProgramsDescriptors) {
    mount("hang");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    const std::vector<pid_t> before = children();  // the FUSE server
    interpreter::ChildProcess child;
    int error = 0;
    ASSERT_EQ(child.start({"/bin/true"}, mount_point, 300ms, error),
              interpreter::ChildProcess::Entered::late);
    std::vector<pid_t> after = children();
    std::erase_if(
        after, [&](pid_t p) { return std::find(before.begin(), before.end(), p) != before.end(); });
    ASSERT_EQ(after.size(), 1u);
    const pid_t pid = after.front();
    std::vector<std::string> fds = descriptors_of(pid);
    EXPECT_EQ(child.abandon(), pid);
    ASSERT_FALSE(fds.empty()) << "its descriptors cannot be read";
    for (const std::string& fd : fds) {
        EXPECT_EQ(fd.find("socket:"), std::string::npos) << fd;
        EXPECT_TRUE(fd.starts_with("0 ") || fd.starts_with("1 ") || fd.starts_with("2 ") ||
                    fd.find("pipe:") != std::string::npos)
            << fd;
    }
    ::close(sv[0]);
    char byte = 0;
    EXPECT_EQ(::recv(sv[1], &byte, 1, MSG_DONTWAIT), 0) << "the other end is held open";
    ::close(sv[1]);
    kill_server();  // its call comes back, and it ends
    waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace voltab::doskernel::test
