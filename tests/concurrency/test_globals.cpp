/*
 * Checks the shared app state made by CreateGlobals. Its pools, buffer, dispatcher thread and
 * locks start idle and empty, and DestroyGlobals clears the caller's pointer and does nothing when
 * called again. The second test shows that destruction does not wait for running work. The
 * dispatcher routine and a pool task each hold their own shared_ptr copy, so the objects live
 * until both finish, while the pool's queued task is dropped.
 */
#include <atomic>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "concurrency/globals.h"
#include "support/blocker.h"

namespace lanque {
namespace {

using test::Blocker;
using test::WaitUntil;

TEST(Globals, InitialStates) {
    std::shared_ptr<Globals> globals = CreateGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->ArticlePool.State(), PoolState::Idle);
    EXPECT_EQ(globals->SearchPool.State(), PoolState::Idle);
    EXPECT_EQ(globals->ArticlePool.ThreadCount(), 0);
    EXPECT_EQ(globals->ArticleBuffer.Count(), 0);
    EXPECT_EQ(globals->ArticleBuffer.Capacity(), 65536);
    EXPECT_EQ(globals->ArticleBuffer.GrowthStep(), 65536);
    EXPECT_EQ(globals->DispatcherThread.Handle(), 0);
    EXPECT_EQ(globals->DispatcherThread.ThreadId(), 0);
    EXPECT_TRUE(globals->LogLock.TryEnter());
    globals->LogLock.Leave();
    DestroyGlobals(globals);
    // DestroyGlobals takes the pointer by reference and clears it, so the second call below
    // receives nullptr.
    EXPECT_EQ(globals, nullptr);
    DestroyGlobals(globals);  // nothing left: nothing happens
}

// The exit routine runs while the dispatcher and a pool task still work: it returns at once, and the
// work finishes on storage that outlives the app's reference.
TEST(Globals, DestroyingWhileWorkRunsReturnsWithoutWaiting) {
    std::shared_ptr<Globals> globals = CreateGlobals();
    std::weak_ptr<Globals> watch = globals;
    Blocker dispatcher;
    Blocker task;
    std::atomic<int> dispatcherDone{0};
    std::atomic<int> queuedRuns{0};
    // Each routine captures the shared_ptr by value, which keeps the globals alive after the
    // test's own pointer is cleared.
    ASSERT_TRUE(globals->DispatcherThread.Start([shared = globals, &dispatcher, &dispatcherDone](int) {
        std::lock_guard lock(shared->LogLock);
        dispatcher.Enter();
        shared->ArticleBuffer.PushText("http://127.0.0.1/s?id=1|关键词");
        ++dispatcherDone;
        return 0;
    }));
    ASSERT_TRUE(globals->ArticlePool.Create(1));
    ASSERT_TRUE(globals->ArticlePool.Submit([shared = globals, &task](int, int) {
        task.Enter();
        std::lock_guard lock(shared->DatabaseLock);
        Text entry;
        shared->ArticleBuffer.PopText(entry);
    }));
    ASSERT_TRUE(globals->ArticlePool.Submit([shared = globals, &queuedRuns](int, int) { ++queuedRuns; }));
    ASSERT_TRUE(dispatcher.WaitArrived(1));
    ASSERT_TRUE(task.WaitArrived(1));

    DestroyGlobals(globals);
    EXPECT_EQ(globals, nullptr);
    EXPECT_FALSE(watch.expired());  // the work still holds the objects

    dispatcher.Open();
    task.Open();
    // Once both held routines finish and drop their copies, no owner is left and the weak pointer
    // expires.
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
    EXPECT_EQ(dispatcherDone.load(), 1);
    EXPECT_EQ(queuedRuns.load(), 0);  // queued work was dropped
}

}  // namespace
}  // namespace lanque
