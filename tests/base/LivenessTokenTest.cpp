#include "base/LivenessToken.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// Posts, from a thread of its own, work that counts on the owner.
struct Owner {
    explicit Owner(RunLoop& loop) : runLoop(loop) {}
    void postFromAnotherThread()
    {
        std::thread([this] { runLoop.post(alive.guard([this] { ++calls; })); }).join();
    }
    RunLoop& runLoop;
    int calls = 0;
    LivenessToken alive;
};

TEST(LivenessTokenTest, WorkPostedBeforeTheOwnerDiesDoesNothing)
{
    test::VirtualRunLoop loop;
    auto owner = std::make_unique<Owner>(loop);
    owner->postFromAnotherThread();
    loop.runPending();
    EXPECT_EQ(owner->calls, 1);

    // Under AddressSanitizer a call into the destroyed owner would be a use after free.
    owner->postFromAnotherThread();
    owner->postFromAnotherThread();
    owner.reset();
    loop.runPending();
}

TEST(LivenessTokenTest, InvalidatingEndsTheLifeBeforeTheOwnerGoes)
{
    LivenessToken token;
    const LivenessToken::Observer observer = token.observer();
    EXPECT_TRUE(observer.ownerIsAlive());
    token.invalidate();
    EXPECT_FALSE(observer.ownerIsAlive());
    EXPECT_FALSE(token.observer().ownerIsAlive());
    EXPECT_FALSE(LivenessToken::Observer().ownerIsAlive());
}

}  // namespace
}  // namespace vantorel
