/*
 * Checks ThreadPool. Create starts the workers and sets a maximum, Submit queues tasks that take
 * two int arguments, and Stop ends the pool in several modes, with or without waiting. Pause and
 * Resume, growth and shrinking, hooks and settings are checked as well. Blocker holds tasks inside
 * their routine so the idle, busy and queued counts can be read at a known moment, and WaitUntil
 * polls for states reached on worker threads. The last tests race submitters against each other,
 * against Stop and against IsIdle to check that the counts stay exact.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/message_pump.h"
#include "concurrency/thread_pool.h"
#include "support/blocker.h"

namespace lanque {
namespace {

using test::Blocker;
using test::WaitUntil;

// A pool that has fully stopped: state Idle with no busy, queued or worker threads left, as
// expected after each stop that completes.
void ExpectDrained(const ThreadPool& pool) {
    EXPECT_EQ(pool.State(), PoolState::Idle);
    EXPECT_EQ(pool.BusyTasks(), 0);
    EXPECT_EQ(pool.QueuedTasks(), 0);
    EXPECT_EQ(pool.ThreadCount(), 0);
}

TEST(ThreadPool, CreateStartsFiveWorkersByDefaultAndRefusesASecondCreate) {
    // With no arguments Create starts five workers and caps the pool at five; a second Create on a
    // running pool is refused and leaves the count as it was.
    ThreadPool pool;
    ASSERT_TRUE(pool.Create());
    EXPECT_EQ(pool.State(), PoolState::Running);
    EXPECT_EQ(pool.ThreadCount(), 5);
    EXPECT_EQ(pool.MaxThreads(), 5);
    EXPECT_EQ(pool.IdleThreads(), 5);
    EXPECT_TRUE(pool.IsIdle());
    EXPECT_FALSE(pool.Create(2));
    EXPECT_EQ(pool.ThreadCount(), 5);
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    ExpectDrained(pool);
}

TEST(ThreadPool, CreateWithZeroStartsOneAndAStoppedPoolCanBeCreatedAgain) {
    ThreadPool pool;
    // A count of zero is raised to one worker.
    ASSERT_TRUE(pool.Create(0));
    EXPECT_EQ(pool.ThreadCount(), 1);
    EXPECT_EQ(pool.MaxThreads(), 1);
    EXPECT_TRUE(pool.Stop(StopMode::DropQueued));
    ExpectDrained(pool);
    ASSERT_TRUE(pool.Create(3, 2));  // a maximum below the initial count takes the initial count
    EXPECT_EQ(pool.MaxThreads(), 3);
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.Submit([&](int, int) { ++ran; }));
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    EXPECT_EQ(ran.load(), 1);
}

// Before Create, every call that needs workers fails, SetStackSize returns 0, and SetMaxThreads is
// ignored, so the maximum stays 0.
TEST(ThreadPool, WhatAnIdlePoolRefuses) {
    ThreadPool pool;
    EXPECT_TRUE(pool.Stop());  // never created: nothing to stop
    EXPECT_FALSE(pool.Submit([](int, int) {}));
    EXPECT_FALSE(pool.Pause());
    EXPECT_FALSE(pool.Resume());
    EXPECT_FALSE(pool.WaitWhilePaused(0));
    EXPECT_FALSE(pool.WaitTaskDone(0));
    EXPECT_FALSE(pool.SignalTaskDone());
    EXPECT_EQ(pool.SetStackSize(100000), 0);
    pool.SetMaxThreads(9);
    EXPECT_EQ(pool.MaxThreads(), 0);
    EXPECT_EQ(pool.QueuedTasks(), 0);
    ASSERT_TRUE(pool.Create(1));
    // Even on a running pool, an empty routine and a zero address are refused, and nothing is
    // queued for them.
    EXPECT_FALSE(pool.Submit(TaskRoutine{}));
    EXPECT_FALSE(pool.SubmitAt(0));
    EXPECT_EQ(pool.QueuedTasks(), 0);
    EXPECT_TRUE(pool.Stop(StopMode::DropQueued));
}

TEST(ThreadPool, CountsWithBusyWorkersAndQueuedTasks) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(2));
    Blocker blocker;
    // Five held tasks on two workers: two run and wait in the blocker, three stay queued, and
    // IsIdle is false while either count is above zero.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool.Submit([&](int, int) { blocker.Enter(); }));
    }
    ASSERT_TRUE(blocker.WaitArrived(2));
    EXPECT_EQ(pool.IdleThreads(), 0);
    EXPECT_EQ(pool.BusyTasks(), 2);
    EXPECT_EQ(pool.QueuedTasks(), 3);
    EXPECT_FALSE(pool.IsIdle());
    blocker.Open();
    EXPECT_TRUE(WaitUntil([&] { return pool.IsIdle(); }));
    EXPECT_EQ(blocker.Arrived(), 5);
    EXPECT_TRUE(pool.Stop(StopMode::DropQueued));
}

struct StopCase {
    StopMode mode;
    int expectedQueuedRuns;
};

class ThreadPoolStop : public ::testing::TestWithParam<StopCase> {};

// A worker is held in a task while three more are queued; the stop's time-out passes first, so the
// stop is known to be under way before the running task is let go.
TEST_P(ThreadPoolStop, QueuedTasksAreDroppedOrRun) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    Blocker blocker;
    std::atomic<int> queuedRuns{0};
    ASSERT_TRUE(pool.Submit([&](int, int) { blocker.Enter(); }));
    ASSERT_TRUE(blocker.WaitArrived(1));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.Submit([&](int, int) { ++queuedRuns; }));
    }
    // Stop returns false here and leaves the pool Stopping; until the workers end, a second Stop
    // and any further Submit are refused.
    EXPECT_FALSE(pool.Stop(GetParam().mode, std::chrono::milliseconds(30)));
    EXPECT_EQ(pool.State(), PoolState::Stopping);
    EXPECT_FALSE(pool.Stop(GetParam().mode));  // a second stop while stopping
    EXPECT_FALSE(pool.Submit([&](int, int) { ++queuedRuns; }));
    blocker.Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.State() == PoolState::Idle; }));
    EXPECT_EQ(queuedRuns.load(), GetParam().expectedQueuedRuns);
    ExpectDrained(pool);
}

// The third mode is a value outside the enum, and like DropQueued it runs none of the queued
// tasks.
INSTANTIATE_TEST_SUITE_P(Modes, ThreadPoolStop,
                         ::testing::Values(StopCase{StopMode::DropQueued, 0},
                                           StopCase{StopMode::RunQueued, 3},
                                           StopCase{static_cast<StopMode>(7), 0}));

class ThreadPoolStopWithoutWaiting : public ::testing::TestWithParam<StopCase> {};

// The NoWait modes return true at once while the held task still runs; RunQueuedNoWait still runs
// the one queued task before the pool reaches Idle.
TEST_P(ThreadPoolStopWithoutWaiting, ReturnsOnceTheMarkersArePosted) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    Blocker blocker;
    std::atomic<int> queuedRuns{0};
    ASSERT_TRUE(pool.Submit([&](int, int) { blocker.Enter(); }));
    ASSERT_TRUE(blocker.WaitArrived(1));
    ASSERT_TRUE(pool.Submit([&](int, int) { ++queuedRuns; }));
    EXPECT_TRUE(pool.Stop(GetParam().mode));
    EXPECT_EQ(pool.State(), PoolState::Stopping);  // the held task still runs
    blocker.Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.State() == PoolState::Idle; }));
    EXPECT_EQ(queuedRuns.load(), GetParam().expectedQueuedRuns);
    ExpectDrained(pool);
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadPoolStopWithoutWaiting,
                         ::testing::Values(StopCase{StopMode::DropQueuedNoWait, 0},
                                           StopCase{StopMode::RunQueuedNoWait, 1}));

TEST(ThreadPool, StopWithMessageProcessingPumpsOnTheGuiThread) {
    std::atomic<int> pumped{0};
    // The hook counts each pass of the message pump, so the test sees Stop serving the window
    // while it waits; it is reset at the end because the hook is set for the whole process.
    SetPumpHook([&] { ++pumped; });
    ThreadPool pool;
    // Pump::Yes is passed to Create here and again to Stop below.
    ASSERT_TRUE(pool.Create(1, {}, {}, Pump::Yes));
    Blocker blocker;
    ASSERT_TRUE(pool.Submit([&](int, int) { blocker.Enter(); }));
    ASSERT_TRUE(blocker.WaitArrived(1));
    EXPECT_FALSE(pool.Stop(StopMode::RunQueued, std::chrono::milliseconds(50),
                           Pump::Yes));  // held task: the time-out passes while the window is served
    EXPECT_GT(pumped.load(), 0);
    blocker.Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.State() == PoolState::Idle; }));
    SetPumpHook({});
}

TEST(ThreadPool, APausedPoolHoldsItsTaskUntilResume) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    // While paused, WaitWhilePaused times out and no worker takes the submitted task, so
    // WaitTaskDone also times out; after Resume both waits succeed and the task has run once.
    ASSERT_TRUE(pool.Pause());
    EXPECT_FALSE(pool.WaitWhilePaused(10));
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.Submit([&](int, int) { ++ran; }));
    EXPECT_FALSE(pool.WaitTaskDone(50));
    EXPECT_EQ(ran.load(), 0);
    ASSERT_TRUE(pool.Resume());
    EXPECT_TRUE(pool.WaitWhilePaused());
    EXPECT_TRUE(pool.WaitTaskDone());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
}

TEST(ThreadPool, StopOnAPausedPoolCompletes) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(2));
    ASSERT_TRUE(pool.Pause());
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.Submit([&](int, int) { ++ran; }));
    // A RunQueued stop still runs the task submitted while paused, so stopping a paused pool does
    // not hang.
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    EXPECT_EQ(ran.load(), 1);
    ExpectDrained(pool);
}

TEST(ThreadPool, GrowsToItsMaximumAndShrinksAfterTheIdleTimeOut) {
    ThreadPool pool;
    // One worker at start and at most four; the extra workers leave after the idle time-out of
    // 100, so the pool shrinks back to one.
    ASSERT_TRUE(pool.Create(1, 4, 100));
    Blocker blocker;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pool.Submit([&](int, int) { blocker.Enter(); }));
    }
    ASSERT_TRUE(blocker.WaitArrived(4));  // four tasks at once need four workers
    EXPECT_EQ(pool.ThreadCount(), 4);
    EXPECT_EQ(pool.BusyTasks(), 4);
    blocker.Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.ThreadCount() == 1; }));
    EXPECT_TRUE(pool.IsIdle());
    EXPECT_TRUE(pool.Stop(StopMode::DropQueued));
    ExpectDrained(pool);
}

TEST(ThreadPool, RaisingTheMaximumGrowsARunningPool) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    Blocker blocker;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pool.Submit([&](int, int) { blocker.Enter(); }));
    }
    ASSERT_TRUE(blocker.WaitArrived(1));
    EXPECT_EQ(pool.QueuedTasks(), 1);
    // Raising the maximum from 1 to 2 lets the pool add a worker for the queued task, which then
    // reaches the blocker as well.
    pool.SetMaxThreads(2);
    ASSERT_TRUE(blocker.WaitArrived(2));
    EXPECT_EQ(pool.ThreadCount(), 2);
    blocker.Open();
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
}

TEST(ThreadPool, TasksRunInSubmissionOrderWithTheirArguments) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    std::mutex mutex;
    std::vector<int> seen;
    // With one worker, 200 tasks must run in submission order with their arguments; each records
    // first*1000+second, e.g. task 3 records 3007.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(pool.Submit(
            [&](int first, int second) {
                std::lock_guard lock(mutex);
                seen.push_back(first * 1000 + second);
            },
            i, 7));
    }
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(seen[i], i * 1000 + 7);
    }
}

// A free function run through SubmitAt, which takes the routine's address as an integer plus a
// first argument.
std::atomic<int> g_plainRuns{0};
void PlainTask(int first, int) {
    g_plainRuns += first;
}

TEST(ThreadPool, SubmitAtRunsAPlainRoutineAndAThrowingTaskSparesItsWorker) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    // The throwing task runs first on the only worker; the plain routine queued after it still
    // runs with 5, so the exception did not end the worker.
    ASSERT_TRUE(pool.Submit([](int, int) { throw std::runtime_error("task failed"); }));
    ASSERT_TRUE(pool.SubmitAt(reinterpret_cast<std::uintptr_t>(&PlainTask), 5));
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    EXPECT_EQ(g_plainRuns.load(), 5);
}

TEST(ThreadPool, HooksAndTheTaskDispatcher) {
    ThreadPool pool;
    std::atomic<int> poolStarted{0}, poolEnded{0}, threadStarts{0}, threadEnds{0}, dispatched{0}, ran{0};
    // Pool hooks run once per pool and thread hooks once per worker, three here; the dispatcher
    // receives each task with its arguments and calls the routine itself.
    pool.SetPoolHooks([&] { ++poolStarted; }, [&] { ++poolEnded; });
    pool.SetThreadHooks([&] { ++threadStarts; }, [&] { ++threadEnds; },
                        [&](const TaskRoutine& routine, int first, int second) {
                            ++dispatched;
                            routine(first, second);
                        });
    ASSERT_TRUE(pool.Create(3));
    ASSERT_TRUE(pool.Submit([&](int, int) { ++ran; }));
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    EXPECT_EQ(poolStarted.load(), 1);
    EXPECT_EQ(poolEnded.load(), 1);
    EXPECT_EQ(threadStarts.load(), 3);
    EXPECT_EQ(threadEnds.load(), 3);
    EXPECT_EQ(dispatched.load(), 1);
    EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadPool, SettingsOfARunningPool) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    // SetStackSize returns the size it settles on: 1 for 5000, 98304 for 100000, and 0 for 0.
    EXPECT_EQ(pool.SetStackSize(5000), 1);
    EXPECT_EQ(pool.SetStackSize(100000), 98304);
    EXPECT_EQ(pool.SetStackSize(0), 0);
    // A maximum of 0 is raised to the current count of 1; SignalTaskDone lets the following
    // WaitTaskDone(0) succeed at once.
    pool.SetMaxThreads(0);
    EXPECT_EQ(pool.MaxThreads(), 1);
    EXPECT_TRUE(pool.SignalTaskDone());
    EXPECT_TRUE(pool.WaitTaskDone(0));
    EXPECT_TRUE(pool.Stop(StopMode::DropQueued));
}

TEST(ThreadPool, DestroyingARunningPoolDoesNotWaitForItsWorkers) {
    Blocker blocker;
    std::atomic<bool> ended{false};
    std::atomic<int> queuedRuns{0};
    // The pool lives on the heap so it can be destroyed mid-test; its end hook shows when the
    // workers have really finished.
    auto pool = std::make_unique<ThreadPool>();
    pool->SetPoolHooks({}, [&] { ended = true; });
    ASSERT_TRUE(pool->Create(1));
    ASSERT_TRUE(pool->Submit([&](int, int) { blocker.Enter(); }));
    ASSERT_TRUE(blocker.WaitArrived(1));
    ASSERT_TRUE(pool->Submit([&](int, int) { ++queuedRuns; }));
    pool.reset();  // returns although a task is still running
    EXPECT_FALSE(ended.load());
    blocker.Open();
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }));
    // The queued task is dropped on destruction, as under DropQueued.
    EXPECT_EQ(queuedRuns.load(), 0);
}

// Many submitters at once against a growing pool, then a stop that runs what is queued.
TEST(ThreadPool, ConcurrentSubmittersLoseNoTask) {
    ThreadPool pool;
    // Four threads submit 500 tasks each to a pool growing from 2 to 4 workers; every Submit must
    // succeed, and the RunQueued stop must run all 2000.
    ASSERT_TRUE(pool.Create(2, 4, 100));
    std::atomic<int> ran{0};
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t) {
        submitters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                EXPECT_TRUE(pool.Submit([&](int, int) { ++ran; }));
            }
        });
    }
    for (auto& submitter : submitters) {
        submitter.join();
    }
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    EXPECT_EQ(ran.load(), 2000);
    ExpectDrained(pool);
}

// Submits keep coming while the pool stops and drops what is queued: the counts still end at 0 and
// the pool can start again.
TEST(ThreadPool, SubmitsRacingAStopLeaveExactCounts) {
    // Ten rounds give the race between Submit and Stop several chances to go wrong.
    for (int round = 0; round < 10; ++round) {
        ThreadPool pool;
        ASSERT_TRUE(pool.Create(2));
        std::atomic<int> accepted{0};
        std::atomic<int> ran{0};
        std::thread submitter([&] {
            // The submitter runs until Stop makes Submit fail, counting each accepted task;
            // dropped tasks mean ran may fall below accepted but never exceed it.
            while (pool.Submit([&](int, int) { ++ran; })) {
                ++accepted;
            }
        });
        ASSERT_TRUE(WaitUntil([&] { return accepted.load() > 100; }));
        EXPECT_TRUE(pool.Stop(StopMode::DropQueued));
        submitter.join();
        ExpectDrained(pool);
        EXPECT_LE(ran.load(), accepted.load());
        // A new Create after the drop starts with an empty queue, so no task dropped in the last
        // run survives into the next.
        ASSERT_TRUE(pool.Create(1));
        EXPECT_EQ(pool.QueuedTasks(), 0);
        EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
    }
}

// A chain of tasks, each submitting the next before it ends, is never idle until its last task has run.
// A watcher asking all the while must never see it idle: the work moves between the queued and the busy
// count as each task is taken and the next one posted, and the two counts read one after the other, in
// either order, can miss it.
TEST(ThreadPool, IsIdleNeverSeesAChainOfTasksIdleBeforeItsEnd) {
    // Many links give the watcher many chances to read the counts at a hand-over between tasks.
    constexpr int kLinks = 200000;
    ThreadPool pool;
    ASSERT_TRUE(pool.Create(1));
    std::atomic<int> ran{0};
    // Each link submits the next before it returns, so at every moment one link is queued or busy.
    std::function<void(int, int)> link = [&](int, int) {
        if (++ran < kLinks) {
            pool.Submit(link);
        }
    };
    std::atomic<bool> sawIdle{false};
    ASSERT_TRUE(pool.Submit(link));
    std::thread watcher([&] {
        while (ran.load() < kLinks) {
            // ran is read again after IsIdle, because seeing the pool idle once the last link has
            // run is correct.
            if (pool.IsIdle() && ran.load() < kLinks) {
                sawIdle = true;
            }
        }
    });
    watcher.join();
    EXPECT_FALSE(sawIdle.load());
    EXPECT_TRUE(pool.Stop(StopMode::RunQueued));
}

}  // namespace
}  // namespace lanque
