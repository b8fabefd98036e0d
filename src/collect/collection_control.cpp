#include "collect/collection_control.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <thread>

#include "collect/search_collector.h"
#include "collect/thread_balancer.h"
#include "db/article_store.h"

namespace lanque {

namespace {

constexpr std::chrono::milliseconds kIdlePoll{10};
constexpr std::chrono::milliseconds kTakePoll{1};
constexpr std::chrono::milliseconds kDrainPoll{100};

// A run goes on while both pools run. The stop command stops the article pool first, so a dispatcher
// that still waits for an idle search thread submits nothing more once the stop has begun.
bool Collecting(const Globals& globals) {
    return globals.SearchPool.State() == PoolState::Running &&
           globals.ArticlePool.State() == PoolState::Running;
}

// A submitted task leaves the idle count only once a worker has taken it. Until then the pool still
// shows that worker idle, and without this wait a whole list would be queued in that moment, which a
// stop would then have to search to its end. A paused pool holds taken tasks as queued: then the rows
// go on into the queue.
void WaitUntilTaken(Globals& globals) {
    while (globals.SearchPool.QueuedTasks() > 0 && globals.SearchPool.WaitWhilePaused(0) &&
           Collecting(globals)) {
        std::this_thread::sleep_for(kTakePoll);
    }
}

// The rows go from the databases' logs into their files, then the summary line is written, once per run.
// The pools have stopped: every job they dropped has given its address back.
void FinishRun(EngineContext& context, CollectionTally& tally) {
    context.database->FoldLogs();
    if (!tally.finished.exchange(true)) {
        context.log.LogLine(CollectionSummary(tally));
    }
}

// Submitting the checked rows and waiting for both pools to drain. False when
// the run was stopped from outside meanwhile. With balanced pools, a keyword goes to the search pool
// while it has room under its limit, and the limits follow the work meanwhile.
bool SubmitAndDrain(const std::shared_ptr<CollectionRun>& run, std::size_t rows, BalancedPools* balanced) {
    EngineContext& context = *run->context;
    Globals& globals = *context.globals;
    int waiting = balanced ? CheckedRows(context.keywords, rows) : 0;
    const auto searchRoom = [&] {
        if (!balanced) {
            return globals.SearchPool.IdleThreads() >= 1;
        }
        balanced->Tick(waiting);
        return balanced->SearchRoom();
    };
    for (std::size_t row = 0; row < rows; ++row) {
        if (!Collecting(globals)) {
            return false;
        }
        if (context.keywords.CheckState(row) != 1) {
            continue;
        }
        while (!searchRoom()) {
            if (!Collecting(globals)) {
                return false;
            }
            std::this_thread::sleep_for(kIdlePoll);
        }
        if (!Collecting(globals)) {
            return false;
        }
        if (globals.SearchPool.Submit([run](int first, int) { SearchKeyword(run, first); },
                                      static_cast<int>(std::min<std::size_t>(row, INT_MAX)))) {
            ++run->tally->keywordsTotal;
            WaitUntilTaken(globals);
        }
        --waiting;
    }
    // The pool's own idle test: the busy and queued counts added up, each read on its own, can miss a
    // task moving from one to the other and end the wait early.
    for (ThreadPool* pool : {&globals.SearchPool, &globals.ArticlePool}) {
        while (!pool->IsIdle()) {
            if (!Collecting(globals)) {
                return false;
            }
            if (balanced) {
                balanced->Tick(0);
            }
            std::this_thread::sleep_for(kDrainPoll);
        }
    }
    return Collecting(globals);
}

}  // namespace

int CheckedRows(const KeywordProgress& keywords, std::size_t rows) {
    int checked = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        checked += keywords.CheckState(row) == 1 ? 1 : 0;
    }
    return checked;
}

void RunDispatcher(const std::shared_ptr<CollectionRun>& run) {
    EngineContext& context = *run->context;
    Globals& globals = *context.globals;
    RunStatus& status = *run->status;
    int searchThreads = 0;
    int totalThreads = 0;
    std::size_t rows = 0;
    {
        std::lock_guard hold(globals.ControlsLock);
        searchThreads = std::max(context.settings->SearchThreads(), 1);
        totalThreads = context.settings->TotalThreads();
        rows = context.keywords.RowCount();
    }
    std::optional<BalancedPools> balanced;
    if (totalThreads > 0) {
        balanced.emplace(globals.SearchPool, globals.ArticlePool, totalThreads);
        if (!balanced->Create()) {
            context.log.LogLine("创建线程池失败");
            status.Move({RunState::Starting}, RunState::Idle);
            return;
        }
        context.log.LogLine("创建线程池成功[自动" + std::to_string(std::max(totalThreads, 2)) + "]");
    } else if (!globals.SearchPool.Create(searchThreads)) {
        context.log.LogLine("创建线程池失败");
        status.Move({RunState::Starting}, RunState::Idle);
        return;
    }
    if (!balanced) {
        context.log.LogLine("创建线程池成功[" + std::to_string(searchThreads) + "]");
        const int articleThreads = std::max(context.settings->ArticleThreads(), 1);
        if (!globals.ArticlePool.Create(articleThreads)) {
            globals.SearchPool.Stop(StopMode::DropQueued);
            context.log.LogLine("创建线程池失败");
            status.Move({RunState::Starting}, RunState::Idle);
            return;
        }
        context.log.LogLine("创建线程池成功[" + std::to_string(articleThreads) + "]");
    }
    status.Move({RunState::Starting}, RunState::Running);
    // A stop from outside takes the run over: it stops the pools and writes the last lines.
    if (!SubmitAndDrain(run, rows, balanced ? &*balanced : nullptr) ||
        !status.Move({RunState::Running, RunState::Paused}, RunState::Stopping)) {
        return;
    }
    globals.ArticlePool.Stop(StopMode::DropQueued);
    globals.SearchPool.Stop(StopMode::DropQueued);
    FinishRun(context, *run->tally);
    context.log.LogLine("任务已停止");
    status.Move({RunState::Stopping}, RunState::Idle);
}

CollectionController::CollectionController(const std::shared_ptr<EngineContext>& context,
                                           ArticleTask articleTask)
    : m_context(context), m_articleTask(std::move(articleTask)) {}

std::shared_ptr<EngineContext> CollectionController::Context() const {
    return m_context.lock();
}

std::shared_ptr<const CollectionTally> CollectionController::Tally() const {
    std::lock_guard hold(m_mutex);
    return m_tally;
}

bool CollectionController::Start() {
    const std::shared_ptr<EngineContext> context = Context();
    if (!context || m_status->State() != RunState::Idle) {
        return false;
    }
    if (context->keywords.RowCount() == 0) {
        context->log.LogLine("列表不能为空");
        return false;
    }
    if (!m_status->Move({RunState::Idle}, RunState::Starting)) {
        return false;
    }
    auto run = std::make_shared<CollectionRun>(
        CollectionRun{context, std::make_shared<CollectionTally>(), m_handoff, m_articleTask, m_status});
    {
        std::lock_guard hold(m_mutex);
        m_tally = run->tally;
    }
    if (context->globals->DispatcherThread.Start([run](int) {
            RunDispatcher(run);
            return 0;
        })) {
        return true;
    }
    context->log.LogLine("任务已停止");
    m_status->Move({RunState::Starting}, RunState::Idle);
    return false;
}

void CollectionController::Stop() {
    const std::shared_ptr<EngineContext> context = Context();
    if (!context) {
        return;
    }
    m_status->WaitWhile(RunState::Starting);
    if (!m_status->Move({RunState::Running, RunState::Paused}, RunState::Stopping)) {
        return;
    }
    Globals& globals = *context->globals;
    globals.ArticlePool.Stop(StopMode::RunQueued);
    globals.SearchPool.Stop(StopMode::RunQueued);
    globals.DispatcherThread.Wait();
    const std::shared_ptr<CollectionTally> stopped = [this] {
        std::lock_guard hold(m_mutex);
        return m_tally;
    }();
    if (stopped) {
        FinishRun(*context, *stopped);
    }
    context->log.LogLine("任务已停止");
    m_status->Move({RunState::Stopping}, RunState::Idle);
}

void CollectionController::Pause() {
    if (const std::shared_ptr<EngineContext> context = Context()) {
        if (m_status->State() == RunState::Running && context->globals->SearchPool.Pause()) {
            m_status->Move({RunState::Running}, RunState::Paused);
        }
    }
}

void CollectionController::Resume() {
    if (const std::shared_ptr<EngineContext> context = Context()) {
        if (m_status->State() == RunState::Paused && context->globals->SearchPool.Resume()) {
            m_status->Move({RunState::Paused}, RunState::Running);
        }
    }
}

int CollectionController::ReleaseAtExit() {
    const std::shared_ptr<EngineContext> context = Context();
    if (!context) {
        return 0;
    }
    // Closed first: the jobs the pools then drop find their addresses already given back.
    const int released = m_handoff->Close(*context);
    context->globals->ArticlePool.Stop(StopMode::DropQueuedNoWait);
    context->globals->SearchPool.Stop(StopMode::DropQueuedNoWait);
    std::lock_guard hold(m_mutex);
    if (m_tally) {
        m_tally->released += released;
    }
    return released;
}

}  // namespace lanque
