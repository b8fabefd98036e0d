/*
 * Runs one collection from the command line. It checks the CA file, builds a run context whose log
 * lines go to standard output, loads the keywords and starts a CollectionController. It then polls
 * the controller until it is idle, waiting up to half a second at a time for a stop signal and
 * redrawing the progress line. Afterwards it closes the database and picks the exit status from
 * the tally.
 */
#include "cli/collect_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/exit_status.h"
#include "cli/progress.h"
#include "cli/run_context.h"
#include "cli/run_inputs.h"
#include "cli/stop_signals.h"
#include "collect/article_worker.h"
#include "collect/collection_control.h"
#include "db/article_store.h"
#include "http/connections.h"
#include "settings/database_setting.h"
#include "settings/list_files.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// The longest each wait for a signal lasts, and so how often the progress line is redrawn.
constexpr std::chrono::milliseconds kProgressInterval{500};

Text PathText(const std::filesystem::path& path) {
    return Utf8ToGbk(path.string());
}

// The keywords of the run into the context's list; false with a note when there are none to collect.
bool LoadKeywords(const RunOptions& options, RunContext& context, Console& console) {
    if (options.keywordFile) {
        return ImportKeywordFileNoting(context.keywords, *options.keywordFile, console);
    }
    RestoreListRows(context.keywords, options.folder, &context.log);
    if (CheckedRows(context.keywords, context.keywords.RowCount()) == 0) {
        console.Note("程序目录 " + PathText(options.folder) +
                     " 保存的关键词列表中没有勾选的关键词；请用 --keywords 指定关键词文件");
        return false;
    }
    return true;
}

// What a stop leaves to do, for the note written at the first signal.
Text LeftToDo(RunContext& context, const CollectionTally& tally, int checked) {
    // Worked example: 10 checked rows, keywordsTotal 7 and keywordsSearched 4 give 3 started and 3
    // dropped. The article count adds the pool's queued and busy tasks.
    const int started = tally.keywordsTotal - tally.keywordsSearched;
    const int dropped = checked - tally.keywordsTotal;
    const int articles =
        context.engine.globals->ArticlePool.QueuedTasks() + context.engine.globals->ArticlePool.BusyTasks();
    return "正在停止：已开始的 " + std::to_string(started) + " 个关键词读完当前页码即停，" +
           std::to_string(dropped) + " 个关键词不再搜索，" + std::to_string(articles) +
           " 篇文章仍在处理；再按一次 Ctrl+C 立即退出";
}

// Why a run collected nothing: an engine that could not be reached or blocked every page is not one
// whose pages held no results.
Text NothingCollected(const CollectionTally* tally) {
    // Unreachable is tested before blocked, so a run whose pages were both unreachable and blocked
    // is reported as unreachable.
    if (tally && tally->pagesRead == 0 && tally->pagesUnreachable > 0) {
        return "没有采集到任何内容：搜索引擎无法访问（" + std::to_string(tally->pagesUnreachable) +
               " 个结果页没有应答）";
    }
    if (tally && tally->pagesRead == 0 && tally->pagesBlocked > 0) {
        return "没有采集到任何内容：搜索引擎拦截了请求（被拦截 " + std::to_string(tally->pagesBlocked) +
               " 次），关键词留待下次运行";
    }
    return "没有采集到任何内容：没有一个结果页含有结果";
}

// std::_Exit runs no destructors or atexit handlers, so the joinable stopper thread cannot call
// std::terminate, but stdio must be flushed by hand first. The status follows the shell
// convention, e.g. 130 for SIGINT (2).
[[noreturn]] void ExitAtOnce(RunContext& context, CollectionController& controller,
                             const std::shared_ptr<const CollectionTally>& tally, int signal,
                             Console& console) {
    console.EndProgress();
    controller.ReleaseAtExit();
    context.engine.database->Close();
    if (tally) {
        context.log.LogLine(CollectionSummary(*tally));
    }
    console.Note("已立即退出");
    std::fflush(nullptr);
    std::_Exit(128 + signal);
}

}  // namespace

int RunCollection(const RunOptions& options, Console& console) {
    std::string caError;
    // Checked before any context or database connection exists, so a bad CA file ends the run with
    // kExitBadInput and nothing opened.
    if (options.caFile && !TrustExtraCaFile(options.caFile->string(), caError)) {
        console.Note(Utf8ToGbk(caError));
        return kExitBadInput;
    }
    const std::shared_ptr<RunContext> context =
        MakeRunContext(options.folder, DatabaseConnectionFor(options.folder, options.database),
                       [&console](const Text& line) { console.Line(line); });
    context->engine.settings = std::make_shared<FixedSettings>(RunSettings(options, context->log));
    if (!LoadKeywords(options, *context, console)) {
        return kExitBadInput;
    }
    // Counted once, after loading; both the progress line and the stop note measure against it.
    const int checked = CheckedRows(context->keywords, context->keywords.RowCount());
    const auto controller = std::make_shared<CollectionController>(EngineOf(context), RunArticleTask);
    CatchStopSignals();
    // A run that could not start leaves no tally: the note below says nothing was collected.
    [[maybe_unused]] const bool started = controller->Start();
    const std::shared_ptr<const CollectionTally> tally = controller->Tally();
    std::thread stopper;
    int signals = 0;
    while (!controller->Status().WaitUntilIdleFor(std::chrono::milliseconds(0))) {
        if (const int signal = NextSignal(kProgressInterval)) {
            if (++signals > 1) {
                ExitAtOnce(*context, *controller, tally, signal, console);
            }
            if (tally) {
                console.Note(LeftToDo(*context, *tally, checked));
            }
            // Stop runs on its own thread so this loop keeps drawing progress and can still catch
            // a second signal while the run winds down; the thread is joined after the loop.
            stopper = std::thread([controller] { controller->Stop(); });
        }
        if (tally) {
            console.Progress(ProgressLine(*tally, checked));
        }
    }
    if (stopper.joinable()) {
        stopper.join();
    }
    console.EndProgress();
    controller->ReleaseAtExit();
    // The files are copied and sent as they are: each must hold its rows without its log.
    context->engine.database->Close();
    // A run that left no tally counts as nothing collected, and so does one where pages read minus
    // pages failed is at most zero, e.g. 5 read and 5 failed.
    if (!tally || tally->pagesRead - tally->pagesFailed <= 0) {
        console.Note(NothingCollected(tally.get()));
        return kExitNothing;
    }
    // Pages held results, but no new article could be written: this is reported apart from an
    // empty search.
    if (tally->stored == 0 && tally->unrecorded > 0) {
        console.Note("没有文章入库：数据库无法写入（" + std::to_string(tally->unrecorded) +
                     " 篇新文章未入库）");
        return kExitNothing;
    }
    return kExitDone;
}

}  // namespace lanque
