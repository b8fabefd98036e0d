#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "concurrency/message_pump.h"

namespace lanque {

// A task: a routine taking two 32-bit arguments, run on a pool worker.
using TaskRoutine = std::function<void(int first, int second)>;
// Hooks without arguments: pool started or ended, a worker thread starting or ending.
using PoolHook = std::function<void()>;
// When set, runs every task in place of calling its routine directly.
using TaskDispatcher = std::function<void(const TaskRoutine& routine, int first, int second)>;

// A pool's state; the values are the state numbers the pool reports.
enum class PoolState : int { Idle = 0, Running = 1, Creating = 2, Stopping = 3 };

// How Stop treats the tasks still queued, and whether it waits for the workers to leave. A value outside
// the named ones drops the queued tasks and waits.
enum class StopMode : int { DropQueued = 0, RunQueued = 1, DropQueuedNoWait = 2, RunQueuedNoWait = 3 };

// Runs small tasks on worker threads fed from one first-in, first-out queue: a fixed number of permanent
// workers, extra workers up to a maximum while work waits (they leave after an idle time-out), a gate
// for pausing, and stopping that either drops the queued tasks or lets them run first.
//
// The pool's working state lives in a shared block that every worker and the manager also hold, so
// destroying the pool while workers are still finishing neither waits for them nor pulls memory from
// under them: the block goes when the last of them leaves.
class ThreadPool {
public:
    ThreadPool();
    // Stop with StopMode::DropQueuedNoWait: the workers are told to leave; nothing waits for them.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Starts the pool: initial workers (default 5, at least 1), maximum (not below the initial count),
    // idle time-out of extra workers (default 10000 ms, at least 100), whether its waits keep the window's
    // events flowing, worker stack size (0: platform default). False when the pool was not idle or could
    // not start.
    bool Create(std::optional<int> initialThreads = {}, std::optional<int> maxThreads = {},
                std::optional<int> idleTimeoutMs = {}, Pump pump = Pump::No,
                std::optional<int> stackSize = {});
    // True when the pool reached the idle state (or was idle, or the mode does not wait); false while
    // creating, when already stopping, or when the time-out passed (the pool then keeps stopping on its
    // own). No time-out waits as long as it takes; Pump::Yes keeps the window's events flowing meanwhile.
    bool Stop(StopMode mode = StopMode::DropQueued, std::optional<std::chrono::milliseconds> timeout = {},
              Pump pump = Pump::No);
    bool Pause();
    bool Resume();
    bool WaitWhilePaused(std::optional<int> timeoutMs = {});
    bool Submit(TaskRoutine routine, int first = 0, int second = 0);
    // The routine as an address value of a plain function void(int, int); 0 is refused.
    bool SubmitAt(std::uintptr_t routineAddress, int first = 0, int second = 0);
    bool WaitTaskDone(std::optional<int> timeoutMs = {}, Pump pump = Pump::No);
    bool SignalTaskDone();

    int IdleThreads() const;
    int BusyTasks() const;
    int QueuedTasks() const;
    int ThreadCount() const;
    int MaxThreads() const;
    // No task queued or running, read as one count: a task moving from queued to busy is never missed,
    // as it can be by adding the two counts read one after the other.
    bool IsIdle() const;
    PoolState State() const;

    void SetMaxThreads(int n);
    void SetIdleTimeout(int ms);
    int SetStackSize(int bytes);
    void SetThreadHooks(std::optional<PoolHook> threadStart = {}, std::optional<PoolHook> threadEnd = {},
                        std::optional<TaskDispatcher> dispatcher = {});
    void SetPoolHooks(std::optional<PoolHook> poolStarted = {}, std::optional<PoolHook> poolEnded = {});

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

}  // namespace lanque
