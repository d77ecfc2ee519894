// The spawner answers every launch, in order: one whose sockets did not come gets an answer
// that says no process, so the next launch's answer is still its own.
#include "tests/support/spawner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/hostlink/spawner_link.h"

namespace voltab {
namespace {

TEST(Spawner, ALaunchWithoutItsSocketsIsAnsweredAsDeadAndTheNextKeepsItsOwnAnswer) {
    const hostlink::SpawnerEntry entry = test::spawner_entry();
    std::shared_ptr<hostlink::SpawnerLink> spawner =
        hostlink::SpawnerLink::start(entry.run, entry.exe_path);
    ASSERT_TRUE(spawner);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);

    auto without = std::make_shared<hostlink::ProcessLife>(spawner);
    auto with = std::make_shared<hostlink::ProcessLife>(spawner);
    ASSERT_TRUE(spawner->send({}, without));
    ASSERT_TRUE(spawner->send({sv[1]}, with));
    ::close(sv[1]);
    spawner->take_answers(true);
    EXPECT_FALSE(spawner->ended());  // both answered, the spawner still there

    EXPECT_TRUE(without->dead());
    EXPECT_LE(without->pid(), 0);
    EXPECT_GT(with->pid(), 0);
    EXPECT_FALSE(with->dead());

    with->end();
    ::close(sv[0]);
}

}  // namespace
}  // namespace voltab
