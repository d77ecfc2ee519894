// A drive's state as a helper makes it: the listing's fault counts only where the state asks
// for the listing (every drive but one on sshfs), whether the calls go together or in turn.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/hostside/host_jobs.h"
#include "tests/support/fault_fs.h"
#include "tests/support/temp_dir.h"

namespace voltab {
namespace {

using test::Call;

TEST(StateJob, AFailingListingMakesTheDriveNotReadyOnlyWhereTheListingIsAsked) {
    test::TempDir dir;
    struct Case {
        bool at_once;
        bool listing;
        int fault;  // what the state says
    };
    const Case cases[] = {
        {true, true, EIO},
        {false, true, EIO},
        {true, false, 0},
        {false, false, 0},
    };
    for (const Case& c : cases) {
        auto fs = std::make_shared<test::FaultFs>();
        fs->fail(Call::probe, dir.path().string(), EIO);
        hostside::HelperDesk desk(*fs);
        hostlink::request::State request{dir.path().string(), c.at_once, c.listing};
        const hostlink::HostReply reply = hostside::perform(desk, request);
        const auto* state = std::get_if<hostlink::StateReply>(&reply);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->fault, c.fault) << "at_once " << c.at_once << ", listing " << c.listing;
        if (c.fault == 0) {
            EXPECT_GT(state->total_bytes, 0u);  // the space came all the same
        }
    }
}

}  // namespace
}  // namespace voltab
