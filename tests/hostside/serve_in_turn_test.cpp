// Serving several drives' sockets in turn on one thread: quick calls are answered in turn, a
// call stuck on one drive holds that drive alone (the others go on, on threads of their own),
// and it all ends once the kernel has closed its ends.
#include "platform/hostside/serve_in_turn.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/helper_link.h"
#include "tests/support/fault_fs.h"
#include "tests/support/temp_dir.h"

namespace voltab {
namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine may hold a quick call up for seconds, never for this long.
constexpr auto settle_limit = 20s;
constexpr size_t drive_count = 3;

hostlink::request::State state_of(const std::string& root) {
    return hostlink::request::State{root, false, false};  // one call after the other, no listing
}

bool reply_ok(const std::optional<hostlink::HostReply>& reply) {
    return reply && hostlink::outcome_of(*reply).fault == 0 &&
           hostlink::outcome_of(*reply).dos_code == 0;
}

TEST(ServeInTurn, AStuckDriveHoldsOnlyItselfAndEverythingEndsWhenTheKernelCloses) {
    test::TempDir tree;
    std::array<std::string, drive_count> roots;
    for (size_t i = 0; i < drive_count; ++i) {
        roots[i] = tree.make_dir(std::string(1, char('c' + i))).string();
    }
    auto faults = std::make_shared<test::FaultFs>();
    std::vector<int> served;
    std::vector<std::unique_ptr<hostlink::HelperLink>> links;
    for (size_t i = 0; i < drive_count; ++i) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        links.push_back(std::make_unique<hostlink::HelperLink>(sv[0], settle_limit));
        served.push_back(sv[1]);
    }
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    // Nothing of the test's stack: should it never return, it is left behind, not joined.
    std::thread server([served, faults, ended = std::move(ended)]() mutable {
        hostside::serve_in_turn(served, *faults, dosbase::served_in_turn_within);
        ended.set_value();
    });

    auto ask = [&](size_t i) {
        std::optional<hostlink::HelperLink::Ticket> ticket = links[i]->send(state_of(roots[i]));
        return ticket ? links[i]->wait(*ticket, hostlink::WaitHooks{}) : std::nullopt;
    };
    // Quick calls: answered in turn.
    for (size_t i = 0; i < drive_count; ++i) {
        EXPECT_TRUE(reply_ok(ask(i))) << i;
    }

    // The second drive's call is held; the first and the third still answer meanwhile.
    faults->block(test::Call::stat, roots[1]);
    std::optional<hostlink::HelperLink::Ticket> held = links[1]->send(state_of(roots[1]));
    ASSERT_TRUE(held);
    ASSERT_TRUE(faults->wait_blocked(1, settle_limit));
    EXPECT_TRUE(reply_ok(ask(2)));
    EXPECT_TRUE(reply_ok(ask(0)));
    EXPECT_EQ(faults->calls_blocked(), 1);  // still held while they answered

    faults->release();
    EXPECT_TRUE(reply_ok(links[1]->wait(*held, hostlink::WaitHooks{})));

    links.clear();  // the kernel closes its ends
    const bool returned = end.wait_for(settle_limit) == std::future_status::ready;
    EXPECT_TRUE(returned);
    if (returned) {
        server.join();
    } else {
        server.detach();  // a fault shown above; no test may hang on it
    }
}

}  // namespace
}  // namespace voltab
