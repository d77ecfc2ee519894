// The kernel's side of a helper: replies in order, the deadline of a call that hangs, a helper
// stuck until its call is back, and nothing leaked by a call that came back too late.
#include "platform/doskernel/helper_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/doskernel/helper_process.h"
#include "tests/doskernel/fault_fs.h"
#include "tests/doskernel/kernel_fixture.h"
#include "tests/support/thread_helpers.h"

namespace voltab::doskernel::test {
namespace {

using namespace std::chrono_literals;

// Healthy calls take microseconds; a loaded machine may hold them up for many milliseconds.
constexpr std::chrono::milliseconds deadline = 1s;
constexpr auto settle_limit = 10s;

HostRequest on(RequestKind kind, const std::string& root, DosPath path = {}) {
    HostRequest r;
    r.kind = kind;
    r.root = root;
    r.words = std::move(path);
    return r;
}

std::optional<HostReply> ask(HelperLink& link, const HostRequest& request) {
    std::optional<HelperLink::Ticket> ticket = link.send(request);
    if (!ticket) {
        return std::nullopt;
    }
    return link.wait(*ticket, WaitHooks{});
}

// Bounded: the helper comes back once the test lets its call go.
bool wait_until_free(HelperLink& link) {
    auto until = std::chrono::steady_clock::now() + settle_limit;
    while (link.stuck()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class Link : public ::testing::Test {
  protected:
    TempTree tree;
    std::string root = tree.dir("c");
    std::shared_ptr<FaultFs> faults = std::make_shared<FaultFs>();
    std::shared_ptr<HelperLauncher> helpers = voltab::test::thread_helpers(faults);
    HelperLink link{helpers->launch_one(), deadline};
};

TEST_F(Link, RepliesComeToTheirOwnRequests) {
    tree.file("c/F.TXT", "data");
    auto missing = link.send(on(RequestKind::change_directory, root, {"NONE"}));
    auto there = link.send(on(RequestKind::change_directory, root, {"F.TXT"}));
    auto probe = link.send(on(RequestKind::state, root));
    ASSERT_TRUE(missing && there && probe);
    // Waited for out of order: each gets its own reply.
    EXPECT_EQ(link.wait(*probe, WaitHooks{})->dos_code, 0);
    EXPECT_EQ(link.wait(*missing, WaitHooks{})->dos_code, 3);
    EXPECT_EQ(link.wait(*there, WaitHooks{})->dos_code, 3);  // a file is no directory
}

TEST_F(Link, AHungCallIsGivenUpAtItsDeadlineAndTheHelperIsStuckUntilItIsBack) {
    faults->block(Call::stat, root);
    EXPECT_FALSE(ask(link, on(RequestKind::state, root)));
    EXPECT_TRUE(link.stuck());
    EXPECT_FALSE(link.send(on(RequestKind::state, root)));  // refused at once, not queued
    EXPECT_EQ(faults->calls_blocked(), 1);

    faults->release();
    ASSERT_TRUE(wait_until_free(link));
    std::optional<HostReply> again = ask(link, on(RequestKind::state, root));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fault, 0);
}

TEST_F(Link, ACallQueuedBehindAHungOneGetsNoMoreThanTheHungOnesDeadline) {
    faults->block(Call::stat, root);
    auto hung = link.send(on(RequestKind::state, root));
    auto behind = link.send(on(RequestKind::state, tree.dir("d")));
    ASSERT_TRUE(hung && behind);
    EXPECT_FALSE(link.wait(*behind, WaitHooks{}));
    EXPECT_TRUE(link.stuck());
    faults->release();
    ASSERT_TRUE(wait_until_free(link));
}

TEST_F(Link, ACallBehindAnAnsweredOneCountsFromWhenTheHelperCameToIt) {
    std::string hanging = tree.dir("d");
    faults->block(Call::stat, hanging);
    auto answered = link.send(on(RequestKind::state, root));
    auto hung = link.send(on(RequestKind::state, hanging));
    ASSERT_TRUE(answered && hung);
    // Nobody reads the first reply meanwhile: the second call is out for a deadline all the
    // same, counted from when the helper was done with the first.
    std::this_thread::sleep_for(deadline + 100ms);
    EXPECT_TRUE(link.stuck());
    faults->release();
    ASSERT_TRUE(wait_until_free(link));
}

TEST_F(Link, AnOpenThatComesBackTooLateClosesItsFile) {
    tree.file("c/F.TXT", "data");
    faults->block(Call::open, root);
    auto open = link.send(on(RequestKind::open, root, {"F.TXT"}));
    ASSERT_TRUE(open);
    EXPECT_FALSE(link.wait(*open, WaitHooks{}));
    link.forget(*open);
    faults->release();
    ASSERT_TRUE(wait_until_free(link));
    // Requests are served in order: once this one is back, so is the close.
    ASSERT_TRUE(ask(link, on(RequestKind::state, root)));
    EXPECT_EQ(faults->files_closed(), 1);
}

TEST_F(Link, AHookThatThrowsLeavesTheCallPending) {
    faults->block(Call::stat, root);
    auto ticket = link.send(on(RequestKind::state, root));
    ASSERT_TRUE(ticket);
    WaitHooks hooks;
    hooks.on_slow = [] { throw std::runtime_error("ending"); };
    EXPECT_THROW(link.wait(*ticket, hooks), std::runtime_error);
    faults->release();
    std::optional<HostReply> reply = link.wait(*ticket, WaitHooks{});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->fault, 0);
}

TEST(LinkWithoutHelper, EveryCallFailsAtOnce) {
    HelperLink link(-1, deadline);
    EXPECT_TRUE(link.gone());
    EXPECT_FALSE(link.send(on(RequestKind::state, "/")));
}

TEST(HelperProcessServe, FilesAndDirectoriesThroughAHelperProcess) {
    TempTree tree;
    std::string root = tree.dir("c");
    tree.file("c/NOTES.TXT", "a note\r\n");
    std::unique_ptr<HelperProcess> helpers = HelperProcess::start();
    ASSERT_TRUE(helpers);
    HelperLink link(helpers->launch_one(), 10s);
    std::optional<HostReply> opened = ask(link, on(RequestKind::open, root, {"notes.txt"}));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->dos_code, 0);
    HostRequest read;
    read.kind = RequestKind::read;
    read.handle = opened->handle;
    read.count = 64;
    std::optional<HostReply> data = ask(link, read);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text, "a note\r\n");
    EXPECT_EQ(ask(link, on(RequestKind::state, tree.path() + "/gone"))->fault, ENOENT);
}

// ---- the messages ----

TEST(HostMessages, RequestsAndRepliesComeBackAsTheyWent) {
    HostRequest request;
    request.kind = RequestKind::find_program;
    request.root = "/usr/bin";
    request.text = std::string("na\0me", 5);
    request.words = {"A", "", "LONG NAME"};
    request.handle = 0xFFFFFFFF;
    request.count = 65535;
    EXPECT_EQ(decode_request(encode(request)), request);

    HostReply reply;
    reply.fault = -5;
    reply.dos_code = 0x153;
    reply.found = Found::no_path;
    reply.total_bytes = ~uint64_t(0) - 1;
    reply.text = std::string(70000, 'x');
    reply.numbers = {0, unknown_size};
    EXPECT_EQ(decode_reply(encode(reply)), reply);
}

TEST(HostMessages, DamagedMessagesAreRefused) {
    HostRequest request;
    request.kind = RequestKind::open;
    request.words = {"UTIL", "VOLTAB.DAT"};
    const std::string good = encode(request);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(decode_request(good.substr(0, cut))) << cut;
    }
    EXPECT_FALSE(decode_request(good + "x"));
    std::string unknown_kind = good;
    unknown_kind[0] = char(0x7F);
    EXPECT_FALSE(decode_request(unknown_kind));
    // A list count far beyond the bytes that follow: kind, handle, count, the two empty texts'
    // lengths, then the count of words, whose top byte is made large.
    constexpr size_t words_count_at = 1 + 4 + 4 + 4 + 4;
    std::string huge = good;
    huge[words_count_at + 3] = char(0x7F);
    EXPECT_FALSE(decode_request(huge));
}

}  // namespace
}  // namespace voltab::doskernel::test
