// The kernel's side of a helper: replies in order, the deadline of a call that hangs, a helper
// stuck until its call is back, and nothing leaked by a call that came back too late.
#include "platform/hostlink/helper_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/hostlink/helper_process.h"
#include "tests/support/fault_fs.h"
#include "tests/support/spawner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_helpers.h"

namespace voltab::hostlink::test {
namespace {

using namespace ::voltab::test;
using namespace std::chrono_literals;

// Healthy calls take microseconds; a loaded machine may hold them up for many milliseconds.
constexpr std::chrono::milliseconds deadline = 1s;
constexpr auto settle_limit = 10s;

hostlink::request::State state(const std::string& root) {
    return hostlink::request::State{root};
}

// What a reply that came said; a reply that did not come fails the test's assertion before.
const hostlink::Outcome& outcome(const std::optional<hostlink::HostReply>& reply) {
    return hostlink::outcome_of(reply.value());
}

std::optional<hostlink::HostReply> ask(hostlink::HelperLink& link,
                                       const hostlink::HostRequest& request) {
    std::optional<hostlink::HelperLink::Ticket> ticket = link.send(request);
    if (!ticket) {
        return std::nullopt;
    }
    return link.wait(*ticket, hostlink::WaitHooks{});
}

// Bounded: the helper comes back once the test lets its call go.
bool wait_until_free(hostlink::HelperLink& link) {
    return harness::wait_until(
        settle_limit, [&] { return !link.stuck(); }, 1ms);
}

class Link : public ::testing::Test {
  protected:
    TempDir tree;
    std::string root = tree.make_dir("c").string();
    std::shared_ptr<FaultFs> faults = std::make_shared<FaultFs>();
    std::shared_ptr<hostlink::HelperLauncher> helpers = voltab::test::thread_helpers(faults);
    hostlink::HelperLink link{helpers->launch_one().socket, deadline};
};

TEST_F(Link, RepliesComeToTheirOwnRequests) {
    tree.write("c/F.TXT", "data");
    auto missing = link.send(hostlink::request::ChangeDirectory{{root, {"NONE"}}});
    auto there = link.send(hostlink::request::ChangeDirectory{{root, {"F.TXT"}}});
    auto probe = link.send(state(root));
    ASSERT_TRUE(missing && there && probe);
    // Waited for out of order: each gets its own reply.
    EXPECT_EQ(outcome(link.wait(*probe, hostlink::WaitHooks{})).dos_code, 0);
    EXPECT_EQ(outcome(link.wait(*missing, hostlink::WaitHooks{})).dos_code, 3);
    EXPECT_EQ(outcome(link.wait(*there, hostlink::WaitHooks{})).dos_code,
              3);  // a file is no directory
}

TEST_F(Link, AHungCallIsGivenUpAtItsDeadlineAndTheHelperIsStuckUntilItIsBack) {
    faults->block(Call::stat, root);
    EXPECT_FALSE(ask(link, state(root)));
    EXPECT_TRUE(link.stuck());
    EXPECT_FALSE(link.send(state(root)));  // refused at once, not queued
    EXPECT_EQ(faults->calls_blocked(), 1);

    faults->release();
    ASSERT_TRUE(wait_until_free(link));
    std::optional<hostlink::HostReply> again = ask(link, state(root));
    ASSERT_TRUE(again);
    EXPECT_EQ(outcome(again).fault, 0);
}

TEST_F(Link, ACallQueuedBehindAHungOneGetsNoMoreThanTheHungOnesDeadline) {
    faults->block(Call::stat, root);
    auto hung = link.send(state(root));
    auto behind = link.send(state(tree.make_dir("d").string()));
    ASSERT_TRUE(hung && behind);
    EXPECT_FALSE(link.wait(*behind, hostlink::WaitHooks{}));
    EXPECT_TRUE(link.stuck());
    faults->release();
    ASSERT_TRUE(wait_until_free(link));
}

TEST_F(Link, ACallBehindAnAnsweredOneCountsFromWhenTheHelperCameToIt) {
    std::string hanging = tree.make_dir("d").string();
    faults->block(Call::stat, hanging);
    auto answered = link.send(state(root));
    auto hung = link.send(state(hanging));
    ASSERT_TRUE(answered && hung);
    // Nobody reads the first reply meanwhile: the second call is out for a deadline all the
    // same, counted from when the helper was done with the first (before it came to this).
    ASSERT_TRUE(faults->wait_blocked(1, settle_limit));
    std::this_thread::sleep_for(deadline);
    EXPECT_TRUE(link.stuck());
    faults->release();
    ASSERT_TRUE(wait_until_free(link));
}

TEST_F(Link, AnOpenThatComesBackTooLateClosesItsFile) {
    tree.write("c/F.TXT", "data");
    faults->block(Call::open, root);
    auto open = link.send(hostlink::request::Open{{root, {"F.TXT"}}});
    ASSERT_TRUE(open);
    EXPECT_FALSE(link.wait(*open, hostlink::WaitHooks{}));
    link.forget(*open);
    faults->release();
    ASSERT_TRUE(wait_until_free(link));
    // Requests are served in order: once this one is back, so is the close.
    ASSERT_TRUE(ask(link, state(root)));
    EXPECT_EQ(faults->files_closed(), 1);
}

TEST_F(Link, AHookThatThrowsLeavesTheCallPending) {
    faults->block(Call::stat, root);
    auto ticket = link.send(state(root));
    ASSERT_TRUE(ticket);
    hostlink::WaitHooks hooks;
    hooks.on_slow = [] { throw std::runtime_error("ending"); };
    EXPECT_THROW(link.wait(*ticket, hooks), std::runtime_error);
    faults->release();
    std::optional<hostlink::HostReply> reply = link.wait(*ticket, hostlink::WaitHooks{});
    ASSERT_TRUE(reply);
    EXPECT_EQ(outcome(reply).fault, 0);
}

TEST(LinkWithoutHelper, EveryCallFailsAtOnce) {
    hostlink::HelperLink link(-1, deadline);
    EXPECT_TRUE(link.gone());
    EXPECT_FALSE(link.send(state("/")));
}

TEST(HelperProcessServe, FilesAndDirectoriesThroughAHelperProcess) {
    TempDir tree;
    std::string root = tree.make_dir("c").string();
    tree.write("c/NOTES.TXT", "a note\r\n");
    std::unique_ptr<hostlink::HelperProcess> helpers =
        hostlink::HelperProcess::start(test::spawner_entry());
    ASSERT_TRUE(helpers);
    hostlink::HelperLink link(helpers->launch_one().socket, 10s);
    std::optional<hostlink::HostReply> opened =
        ask(link, hostlink::request::Open{{root, {"notes.txt"}}});
    ASSERT_TRUE(opened);
    const auto* open = std::get_if<hostlink::OpenReply>(&*opened);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->dos_code, 0);
    std::optional<hostlink::HostReply> data = ask(link, hostlink::request::Read{open->handle, 64});
    ASSERT_TRUE(data);
    ASSERT_TRUE(std::holds_alternative<hostlink::ReadReply>(*data));
    EXPECT_EQ(std::get<hostlink::ReadReply>(*data).data, "a note\r\n");
    EXPECT_EQ(outcome(ask(link, state((tree.path() / "gone").string()))).fault, ENOENT);
}

// ---- the messages ----

TEST(HostMessages, RequestsAndRepliesComeBackAsTheyWent) {
    const hostlink::HostRequest requests[] = {
        hostlink::request::State{"/srv/c"},
        hostlink::request::ChangeDirectory{{"/srv/c", {"A", "", "LONG NAME"}}},
        hostlink::request::Open{{"/", {"UTIL", "VOLTAB.DAT"}}},
        hostlink::request::Open{{"/", {"VOLTAB.DAT"}}, 4096, true},
        hostlink::request::Read{0xFFFFFFFF, 65535},
        hostlink::request::Close{7},
        hostlink::request::StartDirectory{"/srv/c", "/srv/c/work"},
        hostlink::request::FindProgram{"/usr/bin", std::string("na\0me", 5)},
        hostlink::request::WriteFile{"/tmp/cwd", std::string(70000, 'x')},
        hostlink::request::MountSizes{{"/", "/mnt/nas"}},
        hostlink::request::ReadSmallFile{"/home/u/.config/voltab/drive-letters", 65536},
        hostlink::request::CreateFile{"/home/u/.config/voltab/VOLTAB.DAT", "3Local\r\n", true},
        hostlink::request::AppendFile{"/home/u/.config/voltab/drive-letters", "E=/mnt/nas\n"},
    };
    for (const hostlink::HostRequest& request : requests) {
        SCOPED_TRACE(request.index());
        EXPECT_EQ(hostlink::decode_request(encode(request)), request);
    }

    hostlink::StateReply state_reply;
    state_reply.fault = -5;
    state_reply.dos_code = 0x153;
    state_reply.total_bytes = ~uint64_t(0) - 1;
    state_reply.space_fault = EIO;
    hostlink::FoundReply found;
    found.found = hostlink::Found::no_path;
    found.host_path = std::string(70000, 'x');
    hostlink::StartReply start;
    start.root_length = 12;
    start.directory = {"WORK", "SUB"};
    hostlink::SizesReply sizes;
    sizes.sizes = {0, hostlink::unknown_size};
    hostlink::ReadReply data;
    data.data = std::string("\0\x1a\xff", 3);
    hostlink::ContentsReply contents;
    contents.found = hostlink::Found::no_path;
    contents.contents = "C=/\n";
    hostlink::MadeReply made;
    made.made = true;
    const hostlink::HostReply replies[] = {
        state_reply, found, start, sizes, data, hostlink::OpenReply{{}, 9}, contents, made};
    for (const hostlink::HostReply& reply : replies) {
        SCOPED_TRACE(reply.index());
        hostlink::ReplyMessage message{reply, -123456789};
        EXPECT_EQ(hostlink::decode_reply(encode(message)), message);
    }
}

TEST(HostMessages, DamagedMessagesAreRefused) {
    const std::string good =
        encode(hostlink::HostRequest(hostlink::request::Open{{"/", {"UTIL", "VOLTAB.DAT"}}}));
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(hostlink::decode_request(good.substr(0, cut))) << cut;
    }
    EXPECT_FALSE(hostlink::decode_request(good + "x"));
    std::string unknown_kind = good;
    unknown_kind[0] = char(0x7F);
    EXPECT_FALSE(hostlink::decode_request(unknown_kind));
    // A list count far beyond the bytes that follow: the kind, the root "/" with its length,
    // then the count of the path's components, whose top byte is made large.
    constexpr size_t components_count_at = 1 + 4 + 1;
    std::string huge = good;
    huge[components_count_at + 3] = char(0x7F);
    EXPECT_FALSE(hostlink::decode_request(huge));
    // A reply whose "found" is beyond the values it takes.
    hostlink::FoundReply found;
    std::string reply = encode(hostlink::ReplyMessage{found, 0});
    reply[1 + 4 + 2] = char(0x7F);
    EXPECT_FALSE(hostlink::decode_reply(reply));
}

}  // namespace
}  // namespace voltab::hostlink::test
