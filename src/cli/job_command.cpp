/*
 * Runs a job held on the shared database server. Several lanes each claim one keyword at a time
 * from the KeywordQueue, collect it as a one-keyword run through their own CollectionController,
 * and then finish it or give it back. Run starts a worker thread for each lane and a renewer
 * thread that extends held leases, then watches for stop signals while printing progress.
 * m_working counts the workers still looping; the main loop and the renewer both end when it
 * reaches zero. A lane's current claim is shared with the renewer and ExitAtOnce under the lane's
 * mutex, and the running total is guarded by m_tallyMutex.
 */
#include "cli/job_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "cli/progress.h"
#include "cli/run_context.h"
#include "cli/run_inputs.h"
#include "cli/stop_signals.h"
#include "collect/article_worker.h"
#include "collect/collection_control.h"
#include "db/claimed_keyword_store.h"
#include "db/database_server.h"
#include "db/keyword_queue.h"
#include "http/connections.h"
#include "settings/board_settings.h"
#include "settings/database_setting.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// Serves both as the pause between progress lines and as how often a lane checks whether its claim
// was lost.
constexpr std::chrono::milliseconds kProgressInterval{500};
// How long a collector with nothing to claim waits before it looks again, while other collectors still
// hold keywords of the job whose leases may run out.
constexpr std::chrono::milliseconds kIdleLook{500};
// A keyword claimed this many times whose lease ran out each time is marked failed.
constexpr int kMaxTries = 3;

// The server's connection string, or a note when there is none: a job lives on the server.
std::optional<Text> ServerConnection(const std::filesystem::path& folder, const std::optional<Text>& database,
                                     Console& console) {
    Text connection = DatabaseConnectionFor(folder, database);
    // An empty string means no connection was given through any of the three sources the note
    // names.
    if (connection.empty()) {
        console.Note(
            "--job 需要共享数据库服务器：请用 --database、环境变量 LANQUE_DATABASE 或 setsoft.ini 的 "
            "数据库连接 指定连接串");
        return std::nullopt;
    }
    return connection;
}

std::shared_ptr<KeywordQueue> QueueOn(const Text& connection, Console& console) {
    return std::make_shared<KeywordQueue>(std::make_shared<ServerConnections>(
        connection, DatabaseServerOptions{}, [&console](const Text& line) { console.Note(line); }));
}

// Whether the job exists, as an exit status: kExitDone when it does.
int KnownJob(KeywordQueue& queue, const Text& job, Console& console) {
    const std::optional<bool> known = queue.JobExists(job);
    // When the server does not answer, the result is kExitNothing with no note of its own here.
    if (!known) {
        return kExitNothing;
    }
    if (!*known) {
        console.Note("没有这个任务: " + job);
        return kExitBadInput;
    }
    return kExitDone;
}

// This collector's name in the queue: the machine and the process.
Text HolderName() {
    char host[256] = {};
    // The zeroed buffer and the length one short keep the name NUL-terminated even when
    // gethostname truncates it.
    gethostname(host, sizeof host - 1);
    return Utf8ToGbk(host) + ":" + std::to_string(getpid());
}

void AddTally(CollectionTally& into, const CollectionTally& from) {
    into.keywordsTotal += from.keywordsTotal;
    into.keywordsSearched += from.keywordsSearched;
    into.pagesRead += from.pagesRead;
    into.pagesFailed += from.pagesFailed;
    into.articlesNew += from.articlesNew;
    into.duplicates += from.duplicates;
    into.stored += from.stored;
    into.failed += from.failed;
    into.released += from.released;
    into.unrecorded += from.unrecorded;
}

KeywordCounts CountsOf(const CollectionTally& tally) {
    // Positional, so it must follow KeywordCounts' field order. keywordsTotal, keywordsSearched
    // and unrecorded are not passed on.
    return {tally.pagesRead, tally.pagesFailed, tally.articlesNew, tally.duplicates,
            tally.stored,    tally.failed,      tally.released};
}

// A claimed keyword's line in the job's log: its summary's counts under the keyword.
Text KeywordLine(const Text& keyword, const CollectionTally& tally) {
    const Text summary = CollectionSummary(tally);
    const Text prefix = "采集汇总：";
    // Drops the summary's leading label when present, so the line carries the keyword marker
    // followed by the counts only.
    return "关键词完成[" + keyword + "]" +
           (summary.starts_with(prefix) ? summary.substr(prefix.size()) : summary);
}

// A run of one keyword writes the lines that open and close a run; the job writes them once for all.
bool FrameLine(const Text& line) {
    const Text marker = "=>>：";
    const std::size_t at = line.find(marker);
    // Without the marker the whole line is compared, so a bare message is recognised as well.
    const std::string_view message =
        at == Text::npos ? std::string_view(line) : std::string_view(line).substr(at + marker.size());
    return message == "任务已停止" || message.starts_with("创建线程池成功[") ||
           message.starts_with("采集汇总：");
}

// One keyword at a time, each a run of its own through a controller of its own.
struct Lane {
    std::shared_ptr<RunContext> context;
    std::shared_ptr<ClaimedKeywordStore> store;
    std::shared_ptr<CollectionController> controller;
    std::mutex mutex;
    // Written by the lane's worker and read by the renewer and ExitAtOnce, always under mutex.
    std::optional<QueueClaim> claim;  // the keyword held now
    // Set by the renewer when a renewal is refused; RunClaim consumes it and stops the run.
    std::atomic<bool> lost{false};    // another collector took the keyword over
};

class JobRun {
public:
    JobRun(const RunOptions& options, Console& console, std::shared_ptr<KeywordQueue> queue, Text connection)
        : m_options(options),
          m_console(console),
          m_queue(std::move(queue)),
          m_connection(std::move(connection)),
          m_holder(HolderName()),
          m_log([this](const Text& line) { m_console.Line(line); }) {}

    int Run();

private:
    bool MakeLanes();
    void Work(Lane& lane);
    void RunClaim(Lane& lane, const QueueClaim& claim);
    void RenewLeases();
    bool WaitForStop(std::chrono::milliseconds wait);
    void StopLanes();
    [[noreturn]] void ExitAtOnce(int signal);
    void Log(const Text& line) { m_log.LogLine(line); }
    Text ProgressText();

    // Held by reference, so the options must outlive the JobRun.
    const RunOptions& m_options;
    Console& m_console;
    const std::shared_ptr<KeywordQueue> m_queue;
    const Text m_connection;
    const Text m_holder;
    LineLog m_log;  // the job's own lines
    SettingValues m_settings;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::mutex m_tallyMutex;
    CollectionTally m_total;  // the keywords finished so far by this process
    // The job's unfinished keyword count when this process started, shown as the progress line's
    // total.
    int m_jobKeywords = 0;
    std::mutex m_stopMutex;
    std::condition_variable m_stopChange;
    bool m_stopping = false;
    // Lanes still inside Work; it is set before the threads start and each Work lowers it once
    // when it leaves.
    std::atomic<int> m_working{0};
};

bool JobRun::MakeLanes() {
    m_settings = RunSettings(m_options, m_log);
    // As many keywords at once as search threads; the article threads are shared out among them.
    const int lanes = std::max(m_settings.searchThreads, 1);
    const int articleThreads = std::max((m_settings.articleThreads + lanes - 1) / lanes, 1);
    m_settings.searchThreads = 1;
    m_settings.articleThreads = articleThreads;
    if (m_settings.totalThreads > 0) {
        // An automatic split is shared out among the lanes too, each with a thread for either side.
        m_settings.totalThreads = std::max((m_settings.totalThreads + lanes - 1) / lanes, 2);
    }
    for (int i = 0; i < lanes; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->context = MakeRunContext(m_options.folder, m_connection, [this](const Text& line) {
            if (!FrameLine(line)) {
                m_console.Line(line);
            }
        });
        // The claim's store is built around the context's own database before it replaces that
        // database, so every store made by the lane's engine passes through it.
        lane->store = std::make_shared<ClaimedKeywordStore>(lane->context->engine.database, m_queue, m_holder,
                                                            m_options.folder);
        lane->context->engine.database = lane->store;
        // The address of the article being stored goes with it to the claim's store.
        lane->controller = std::make_shared<CollectionController>(
            EngineOf(lane->context), [](EngineContext& context, CollectionTally& tally,
                                        AddressHandoff& handoff, const ArticleJob& job) {
                const StoringAddress storing(job.address);
                RunArticleTask(context, tally, handoff, job);
            });
        m_lanes.push_back(std::move(lane));
    }
    return true;
}

bool JobRun::WaitForStop(std::chrono::milliseconds wait) {
    std::unique_lock hold(m_stopMutex);
    return m_stopChange.wait_for(hold, wait, [this] { return m_stopping; });
}

void JobRun::Work(Lane& lane) {
    // A zero wait only checks the stop flag, without blocking.
    while (!WaitForStop(std::chrono::milliseconds(0))) {
        QueueClaim claim;
        const ClaimOutcome outcome =
            m_queue->Claim(*m_options.job, m_holder, m_options.lease, kMaxTries, claim);
        if (outcome == ClaimOutcome::Claimed) {
            RunClaim(lane, claim);
            continue;
        }
        // Unfinished yields no value when the server is away; that never compares equal to 0, so
        // the lane keeps looking instead of leaving.
        if (outcome == ClaimOutcome::NoneWaiting && m_queue->Unfinished(*m_options.job) == 0) {
            break;
        }
        // Keywords held elsewhere may come back when their leases run out; a server that is away may
        // come back too.
        WaitForStop(kIdleLook);
    }
    --m_working;
}

void JobRun::RunClaim(Lane& lane, const QueueClaim& claim) {
    RunContext& context = *lane.context;
    // A fresh copy for each claim, carrying that keyword's own page count, so the shared
    // m_settings is never changed.
    SettingValues values = m_settings;
    values.pagesPerKeyword = claim.pages;
    context.engine.settings = std::make_shared<FixedSettings>(values);
    context.keywords.ReplaceRows({KeywordRow{"1", claim.keyword, "", 1, 0}});
    // The store learns the claim before the run starts, so the run's first stored article is
    // already tied to it.
    lane.store->Hold(claim);
    {
        std::lock_guard hold(lane.mutex);
        lane.claim = claim;
    }
    // Clears any mark left from an earlier claim before this run starts.
    lane.lost = false;
    if (lane.controller->Start()) {
        while (!lane.controller->Status().WaitUntilIdleFor(kProgressInterval)) {
            // The exchange clears the mark, so one refused renewal leads to exactly one Stop.
            if (lane.lost.exchange(false)) {
                lane.controller->Stop();
            }
        }
    }
    // The tally may be absent, for example when Start failed; zero counts stand in for it.
    const std::shared_ptr<const CollectionTally> tally = lane.controller->Tally();
    {
        std::lock_guard hold(lane.mutex);
        lane.claim.reset();
    }
    // The claim is cleared before the store lets go of it, so the renewer stops renewing a keyword
    // that is about to be finished or given back.
    lane.store->Hold(std::nullopt);
    const CollectionTally none;
    const CollectionTally& counts = tally ? *tally : none;
    // A keyword stopped early, or one that dropped addresses it had recorded or could not record them, is
    // collected again.
    const bool complete = counts.keywordsSearched > 0 && counts.released == 0 && counts.unrecorded == 0;
    // A false answer is read as the keyword now belonging to another collector; that is logged
    // below in both cases.
    const bool settled = complete ? m_queue->Finish(claim, m_holder, CountsOf(counts))
                                  : m_queue->GiveBack(claim, m_holder, CountsOf(counts));
    if (complete && settled) {
        Log(KeywordLine(claim.keyword, counts));
    } else if (!complete) {
        Log("关键词已退回任务[" + claim.keyword + "]");
    }
    if (!settled) {
        Log("关键词已由其他采集程序接手[" + claim.keyword + "]");
    }
    // The counts are added whether the keyword was finished or given back, so the totals show all
    // the work this process did.
    std::lock_guard hold(m_tallyMutex);
    AddTally(m_total, counts);
}

// Every third of the lease, each held keyword's lease is renewed on the server's clock. A keyword another
// collector took over meanwhile (this one was silent past its lease) is stopped by its lane: the other
// one collects it, and the claim's store refuses what this one still had in hand.
void JobRun::RenewLeases() {
    // For example, a 30 s lease is renewed every 10 s; a lease under 300 ms is renewed every 100
    // ms.
    const auto every =
        std::max<std::chrono::milliseconds>(m_options.lease / 3, std::chrono::milliseconds(100));
    while (m_working > 0) {
        {
            std::unique_lock hold(m_stopMutex);
            // Wakes early only when notified after m_working has reached zero; otherwise it waits
            // the whole period.
            m_stopChange.wait_for(hold, every, [this] { return m_working == 0; });
        }
        for (const auto& lane : m_lanes) {
            std::optional<QueueClaim> claim;
            {
                std::lock_guard hold(lane->mutex);
                claim = lane->claim;
            }
            // Only an explicit false marks the claim lost. No answer (the server away) compares
            // unequal to false and is skipped.
            if (!claim || m_queue->Renew(*claim, m_holder, m_options.lease) != false) {
                continue;  // renewed, or the server is away: the claim stands until it answers
            }
            std::lock_guard hold(lane->mutex);
            // The renewal ran without the lock, so this checks that the lane still holds the same
            // claim and attempt. A lane already on another keyword is left alone.
            if (lane->claim && lane->claim->id == claim->id && lane->claim->attempt == claim->attempt) {
                lane->lost = true;
            }
        }
    }
}

void JobRun::StopLanes() {
    {
        std::lock_guard hold(m_stopMutex);
        // Set under the mutex so that waiters checking it in their predicates cannot miss the
        // change.
        m_stopping = true;
    }
    m_stopChange.notify_all();
    for (const auto& lane : m_lanes) {
        // This runs on its own thread, so Run keeps printing progress and can catch a second
        // signal while the controllers stop.
        lane->controller->Stop();
    }
}

void JobRun::ExitAtOnce(int signal) {
    m_console.EndProgress();
    for (const auto& lane : m_lanes) {
        // Releases first, then gives each held keyword back with the counts it had reached.
        // std::_Exit skips destructors and ignores the threads still running. For example, SIGINT
        // (2) exits with 130.
        lane->controller->ReleaseAtExit();
        std::optional<QueueClaim> claim;
        {
            std::lock_guard hold(lane->mutex);
            claim = lane->claim;
        }
        const std::shared_ptr<const CollectionTally> tally = lane->controller->Tally();
        if (claim && tally) {
            m_queue->GiveBack(*claim, m_holder, CountsOf(*tally));
            std::lock_guard hold(m_tallyMutex);
            AddTally(m_total, *tally);
        }
        lane->context->engine.database->Close();
    }
    Log(CollectionSummary(m_total));
    m_console.Note("已立即退出");
    // Needed because std::_Exit does not flush stdio buffers.
    std::fflush(nullptr);
    std::_Exit(128 + signal);
}

Text JobRun::ProgressText() {
    CollectionTally shown;
    {
        std::lock_guard hold(m_tallyMutex);
        // Copied under the lock, so the progress line never reads counts while a lane is adding to
        // them.
        AddTally(shown, m_total);
    }
    shown.started = m_total.started;
    return ProgressLine(shown, m_jobKeywords);
}

int JobRun::Run() {
    const std::optional<int> unfinished = m_queue->Unfinished(*m_options.job);
    // The server did not answer, so nothing is started.
    if (!unfinished) {
        return kExitNothing;
    }
    m_jobKeywords = *unfinished;
    MakeLanes();
    CatchStopSignals();
    // Set before any worker starts, so neither the main loop nor the renewer sees zero too early.
    m_working = static_cast<int>(m_lanes.size());
    std::vector<std::thread> workers;
    for (const auto& lane : m_lanes) {
        // Captures a reference to the element of m_lanes, which is not resized after this point.
        workers.emplace_back([this, &lane] { Work(*lane); });
    }
    std::thread renewer([this] { RenewLeases(); });
    std::thread stopper;
    int signals = 0;
    while (m_working > 0) {
        if (const int signal = NextSignal(kProgressInterval)) {
            // ExitAtOnce never returns, so a second signal ends the process right here.
            if (++signals > 1) {
                ExitAtOnce(signal);
            }
            m_console.Note("正在停止：进行中的关键词读完当前页码即停并退回任务；再按一次 Ctrl+C 立即退出");
            stopper = std::thread([this] { StopLanes(); });
        }
        m_console.Progress(ProgressText());
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Wakes the renewer at once instead of letting it sleep out its period.
    m_stopChange.notify_all();
    renewer.join();
    if (stopper.joinable()) {
        stopper.join();
    }
    m_console.EndProgress();
    for (const auto& lane : m_lanes) {
        lane->context->engine.database->Close();
    }
    Log(CollectionSummary(m_total));
    Log("任务已停止");
    // This process claimed no keyword at all, which counts as done, with a note.
    if (m_total.keywordsTotal == 0) {
        m_console.Note("任务 " + *m_options.job + " 没有等待的关键词");
        return kExitDone;
    }
    // Pages read minus pages that failed; zero or less means no result page held a result.
    if (m_total.pagesRead - m_total.pagesFailed <= 0) {
        m_console.Note("没有采集到任何内容：没有一个结果页含有结果");
        return kExitNothing;
    }
    return kExitDone;
}

}  // namespace

int RunEnqueue(const EnqueueOptions& options, Console& console) {
    const std::optional<Text> connection = ServerConnection(options.folder, options.database, console);
    if (!connection) {
        return kExitBadInput;
    }
    KeywordList list;
    if (!ImportKeywordFileNoting(list, options.keywordFile, console)) {
        return kExitBadInput;
    }
    std::vector<Text> keywords;
    for (const KeywordRow& row : list.Rows()) {
        keywords.push_back(row.keyword);
    }
    // When --pages is not given, the page count saved in the folder's settings is used.
    const int pages = options.pages.value_or(SavedSettings(options.folder).pagesPerKeyword);
    const std::optional<int> added = QueueOn(*connection, console)->Enqueue(options.job, keywords, pages);
    if (!added) {
        console.Note("关键词未能加入任务 " + options.job);
        return kExitNothing;
    }
    console.Line("任务[" + options.job + "]加入关键词[" + std::to_string(*added) + "]已有[" +
                 std::to_string(keywords.size() - static_cast<std::size_t>(*added)) + "]");
    return kExitDone;
}

int RunJob(const RunOptions& options, Console& console) {
    std::string caError;
    // The extra CA file is loaded before any connection is made.
    if (options.caFile && !TrustExtraCaFile(options.caFile->string(), caError)) {
        console.Note(Utf8ToGbk(caError));
        return kExitBadInput;
    }
    const std::optional<Text> connection = ServerConnection(options.folder, options.database, console);
    if (!connection) {
        return kExitBadInput;
    }
    const std::shared_ptr<KeywordQueue> queue = QueueOn(*connection, console);
    if (const int known = KnownJob(*queue, *options.job, console); known != kExitDone) {
        return known;
    }
    JobRun run(options, console, queue, *connection);
    return run.Run();
}

int ShowJobStatus(const StatusOptions& options, Console& console) {
    const std::optional<Text> connection = ServerConnection(options.folder, options.database, console);
    if (!connection) {
        return kExitBadInput;
    }
    const std::shared_ptr<KeywordQueue> queue = QueueOn(*connection, console);
    if (const int known = KnownJob(*queue, options.job, console); known != kExitDone) {
        return known;
    }
    const std::optional<JobStatus> status = queue->Status(options.job, options.minutes);
    if (!status) {
        return kExitNothing;
    }
    if (options.json) {
        // Strings are converted to UTF-8 for the JSON and the dump is converted back to GBK for
        // the console.
        nlohmann::json machines = nlohmann::json::array();
        for (const JobMachine& machine : status->machines) {
            machines.push_back({{"name", GbkToUtf8(machine.holder)},
                                {"holding", machine.holding},
                                {"done", machine.done},
                                {"lastHeard", GbkToUtf8(machine.lastHeard)},
                                {"secondsSilent", machine.secondsSilent}});
        }
        const nlohmann::json shown = {{"job", GbkToUtf8(options.job)},
                                      {"keywords",
                                       {{"waiting", status->waiting},
                                        {"taken", status->taken},
                                        {"done", status->done},
                                        {"failed", status->failed}}},
                                      {"stored", status->stored},
                                      {"rateMinutes", options.minutes},
                                      {"storedPerMinute", status->storedPerMinute},
                                      {"machines", machines}};
        console.Line(Utf8ToGbk(shown.dump()));
        return kExitDone;
    }
    char rate[64];
    // The rate is printed with one decimal; each machine's silence below is printed in whole
    // seconds.
    std::snprintf(rate, sizeof rate, "%.1f", status->storedPerMinute);
    console.Line("任务[" + options.job + "]等待[" + std::to_string(status->waiting) + "]进行中[" +
                 std::to_string(status->taken) + "]完成[" + std::to_string(status->done) + "]失败[" +
                 std::to_string(status->failed) + "]");
    console.Line("已入库[" + std::to_string(status->stored) + "]最近" + std::to_string(options.minutes) +
                 "分钟[" + rate + "篇/分钟]");
    for (const JobMachine& machine : status->machines) {
        char silent[64];
        std::snprintf(silent, sizeof silent, "%.0f", machine.secondsSilent);
        console.Line("机器[" + machine.holder + "]进行中[" + std::to_string(machine.holding) + "]完成[" +
                     std::to_string(machine.done) + "]最后联系[" + machine.lastHeard + "]" + silent + "秒前");
    }
    return kExitDone;
}

}  // namespace lanque
