#include "collect/collection_control.h"

#include <algorithm>
#include <climits>
#include <string>

#include "collect/search_collector.h"
#include "db/article_store.h"
#include "text/numbers.h"

namespace lanque {

namespace {

constexpr const char* kStartButton = "按钮_启动";
constexpr const char* kPauseButton = "按钮_暂停";
constexpr int kIdlePollMs = 10;
constexpr int kTakePollMs = 1;
constexpr int kDrainPollMs = 100;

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
        PumpingSleep(kTakePollMs);
    }
}

// Every entry still waiting is released and the rows go from the databases' logs into their files, then
// the summary line is written, once per run.
void FinishRun(AppContext& context, AddressHandoff& handoff, CollectionTally& tally) {
    tally.released += handoff.ReleaseWaiting(context);
    context.database->FoldLogs();
    if (!tally.finished.exchange(true)) {
        context.log.LogLine(CollectionSummary(tally));
    }
}

void ResetStartButton(ControlBoard& board) {
    board.SetCaption(kStartButton, "启动");
    board.SetEnabled(kStartButton, true);
}

// Steps 7 and 8 of a run: submitting the checked rows and waiting for both pools to drain. False when
// the run was stopped from outside meanwhile.
bool SubmitAndDrain(const std::shared_ptr<CollectionRun>& run, std::size_t rows) {
    AppContext& context = *run->context;
    Globals& globals = *context.globals;
    for (std::size_t row = 0; row < rows; ++row) {
        if (!Collecting(globals)) {
            return false;
        }
        if (context.keywords.CheckState(row) != 1) {
            continue;
        }
        while (globals.SearchPool.IdleThreads() < 1) {
            if (!Collecting(globals)) {
                return false;
            }
            PumpingSleep(kIdlePollMs);
        }
        if (!Collecting(globals)) {
            return false;
        }
        if (globals.SearchPool.Submit([run](int first, int) { SearchKeyword(run, first); },
                                      static_cast<int>(std::min<std::size_t>(row, INT_MAX)))) {
            ++run->tally->keywordsTotal;
            WaitUntilTaken(globals);
        }
    }
    // The pool's own idle test: the busy and queued counts added up, each read on its own, can miss a
    // task moving from one to the other and end the wait early.
    for (ThreadPool* pool : {&globals.SearchPool, &globals.ArticlePool}) {
        while (!pool->IsIdle()) {
            if (!Collecting(globals)) {
                return false;
            }
            PumpingSleep(kDrainPollMs);
        }
    }
    return Collecting(globals);
}

}  // namespace

int ThreadCountOf(const Text& text) {
    return std::max(IntegerValue(text), 1);
}

void RunDispatcher(const std::shared_ptr<CollectionRun>& run) {
    AppContext& context = *run->context;
    Globals& globals = *context.globals;
    ControlBoard& board = context.board;
    int searchThreads = 0;
    std::size_t rows = 0;
    {
        std::lock_guard hold(globals.ControlsLock);
        board.SetCaption(kStartButton, "启动…");
        searchThreads = ThreadCountOf(board.GetText("编辑框_采集线程"));
        rows = context.keywords.RowCount();
    }
    if (!globals.SearchPool.Create(searchThreads)) {
        context.log.LogLine("创建线程池失败");
        ResetStartButton(board);
        return;
    }
    context.log.LogLine("创建线程池成功[" + std::to_string(searchThreads) + "]");
    const int articleThreads = ThreadCountOf(board.GetText("编辑框_文章线程"));
    if (!globals.ArticlePool.Create(articleThreads)) {
        globals.SearchPool.Stop(StopMode::DropQueued, {}, Pump::Yes);
        context.log.LogLine("创建线程池失败");
        ResetStartButton(board);
        return;
    }
    context.log.LogLine("创建线程池成功[" + std::to_string(articleThreads) + "]");
    {
        std::lock_guard hold(globals.ControlsLock);
        board.SetCaption(kStartButton, "停止");
        board.SetEnabled(kStartButton, true);
        board.SetCaption(kPauseButton, "暂停");
        board.SetEnabled(kPauseButton, true);
    }
    if (!SubmitAndDrain(run, rows)) {
        return;  // stopped from outside: the stop command resets the buttons and writes the last lines
    }
    {
        std::lock_guard hold(globals.ControlsLock);
        board.SetEnabled(kStartButton, false);
        board.SetCaption(kStartButton, "正在停止");
        board.SetEnabled(kPauseButton, false);
        board.SetCaption(kPauseButton, "暂停");
    }
    globals.ArticlePool.Stop(StopMode::DropQueued, {}, Pump::Yes);
    globals.SearchPool.Stop(StopMode::DropQueued, {}, Pump::Yes);
    FinishRun(context, *run->handoff, *run->tally);
    context.log.LogLine("任务已停止");
    ResetStartButton(board);
}

CollectionController::CollectionController(const std::shared_ptr<AppContext>& context,
                                           ArticleTask articleTask)
    : m_context(context), m_articleTask(std::move(articleTask)) {}

std::shared_ptr<AppContext> CollectionController::Context() const {
    return m_context.lock();
}

std::shared_ptr<const CollectionTally> CollectionController::Tally() const {
    std::lock_guard hold(m_mutex);
    return m_tally;
}

void CollectionController::StartStopCommand() {
    const std::shared_ptr<AppContext> context = Context();
    if (!context) {
        return;
    }
    Globals& globals = *context->globals;
    ControlBoard& board = context->board;
    board.SetEnabled(kStartButton, false);
    const Text caption = board.Caption(kStartButton);
    std::shared_ptr<CollectionTally> stopped;
    if (caption == "启动") {
        if (context->keywords.RowCount() == 0) {
            context->log.LogLine("列表不能为空");
            board.SetEnabled(kStartButton, true);
            return;
        }
        auto run = std::make_shared<CollectionRun>(
            CollectionRun{context, std::make_shared<CollectionTally>(), m_handoff, m_articleTask});
        if (globals.DispatcherThread.Start([run](int) {
                RunDispatcher(run);
                return 0;
            })) {
            std::lock_guard hold(m_mutex);
            m_tally = run->tally;
            return;
        }
    } else if (caption == "停止") {
        board.SetCaption(kStartButton, "正在停止");
        board.SetEnabled(kPauseButton, false);
        board.SetCaption(kPauseButton, "暂停");
        globals.ArticlePool.Stop(StopMode::RunQueued, {}, Pump::Yes);
        globals.SearchPool.Stop(StopMode::RunQueued, {}, Pump::Yes);
        globals.DispatcherThread.WaitPumping();
        std::lock_guard hold(m_mutex);
        stopped = m_tally;
    }
    if (stopped) {
        FinishRun(*context, *m_handoff, *stopped);
    }
    context->log.LogLine("任务已停止");
    ResetStartButton(board);
}

void CollectionController::PauseCommand() {
    const std::shared_ptr<AppContext> context = Context();
    if (!context) {
        return;
    }
    ControlBoard& board = context->board;
    ThreadPool& searchPool = context->globals->SearchPool;
    board.SetEnabled(kPauseButton, false);
    const Text caption = board.Caption(kPauseButton);
    if (caption == "暂停") {
        searchPool.Pause();
        board.SetCaption(kPauseButton, "继续");
    } else if (caption == "继续") {
        searchPool.Resume();
        board.SetCaption(kPauseButton, "暂停");
    }
    board.SetEnabled(kPauseButton, true);
}

int CollectionController::ReleaseAtExit() {
    const std::shared_ptr<AppContext> context = Context();
    if (!context) {
        return 0;
    }
    context->globals->ArticlePool.Stop(StopMode::DropQueuedNoWait);
    context->globals->SearchPool.Stop(StopMode::DropQueuedNoWait);
    const int released = m_handoff->Close(*context);
    std::lock_guard hold(m_mutex);
    if (m_tally) {
        m_tally->released += released;
    }
    return released;
}

}  // namespace lanque
