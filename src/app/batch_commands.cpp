/*
 * Runs batch rewrites of files. PickBatchFiles and PickBatchFolder store the user's choices in
 * BatchState. StartBatch copies them into a BatchRun shared by every worker, disables the start
 * button and starts up to kBatchUploadThreads workers. Each worker claims files through an atomic
 * index, rewrites them and records the outcome, which updates the progress caption. The last
 * worker to leave restores the caption, logs a summary, ends the batch in BatchState and
 * re-enables the button. Each worker's task holds a shared pointer to the run, so the run and the
 * context outlive the caller.
 */
#include "app/batch_commands.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace lanque {

namespace {

// One batch: its own copy of the files and the folder, the next file to take, and what came of those done.
struct BatchRun {
    std::shared_ptr<AppContext> context;
    std::shared_ptr<BatchState> state;
    std::vector<std::filesystem::path> files;
    std::filesystem::path folder;
    Text idleCaption;

    // fetch_add gives each file index to exactly one worker without taking the mutex.
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    // done, written, failed, failedNames and workersLeft change only under mutex.
    std::size_t done = 0;
    std::size_t written = 0;
    std::vector<Text> failedNames;  // the first few
    std::size_t failed = 0;
    // Set before any worker starts, so a worker that finishes early cannot reach zero too soon.
    std::size_t workersLeft = 0;

    void Record(const std::filesystem::path& file, RewriteOutcome outcome);
    // Called by each worker as it leaves; the last one ends the batch.
    void WorkerLeft();
};

// Every failure is counted, but only the first kBatchFailuresNamed are named.
void BatchRun::Record(const std::filesystem::path& file, RewriteOutcome outcome) {
    std::lock_guard lock(mutex);
    ++done;
    if (outcome == RewriteOutcome::Written) {
        ++written;
    } else if (++failed <= kBatchFailuresNamed) {
        failedNames.push_back(BatchFileName(file));
    }
    // Under the lock, so the caption never goes back to a smaller count.
    context->board.SetCaption(kStartBatchButton, BatchProgressCaption(done, files.size()));
}

// The button is re-enabled only after EndBatch, so a click on it finds the batch already ended.
void BatchRun::WorkerLeft() {
    std::lock_guard lock(mutex);
    if (--workersLeft > 0) {
        return;
    }
    context->board.SetCaption(kStartBatchButton, idleCaption);
    context->log.LogLine(BatchSummaryLine(written, failed, failedNames));
    state->EndBatch();
    context->board.SetEnabled(kStartBatchButton, true);
}

// Each worker leaves exactly once, matching one count in workersLeft.
void RunBatchWorker(BatchRun& run) {
    for (;;) {
        const std::size_t index = run.next.fetch_add(1);
        if (index >= run.files.size()) {
            break;
        }
        const std::filesystem::path& file = run.files[index];
        run.Record(file, RewriteFile(run.context->engine.endpoints, file, run.folder));
    }
    run.WorkerLeft();
}

}  // namespace

// The answer is split on kCrLf and empty pieces are skipped, so "a\r\n\r\nb" gives two files. An
// empty answer replaces the stored list with an empty one.
void PickBatchFiles(AppContext& context, BatchState& state) {
    OpenFilesRequest request;
    request.initialDirectory = context.engine.folder.string();
    const Text answer = context.desktop->OpenFiles(request);
    std::vector<std::filesystem::path> files;
    std::size_t start = 0;
    while (start < answer.size()) {
        std::size_t end = answer.find(kCrLf, start);
        if (end == Text::npos) {
            end = answer.size();
        }
        if (end > start) {
            files.emplace_back(answer.substr(start, end - start));
        }
        start = end + kCrLf.size();
    }
    state.SetBatchFiles(std::move(files));
}

void PickBatchFolder(AppContext& context, BatchState& state) {
    state.SetBatchSaveFolder(context.desktop->ChooseFolder(kFolderBrowserTitle));
}

// A missing folder is reported to the user. An empty file list, or a batch already running,
// returns false without a message. workersLeft is min(threads, files), at least 1 here because
// files is not empty.
bool StartBatch(const std::shared_ptr<AppContext>& context, const std::shared_ptr<BatchState>& state,
                BackgroundWork& work) {
    auto run = std::make_shared<BatchRun>();
    run->files = state->BatchFiles();
    run->folder = state->BatchSaveFolder();
    if (run->folder.empty()) {
        context->desktop->ShowMessage(kNoSaveFolderMessage);
        return false;
    }
    if (run->files.empty() || !state->TryBeginBatch()) {
        return false;
    }
    run->context = context;
    run->state = state;
    run->idleCaption = context->board.Caption(kStartBatchButton);
    run->workersLeft = std::min(kBatchUploadThreads, run->files.size());
    context->board.SetEnabled(kStartBatchButton, false);
    context->board.SetCaption(kStartBatchButton, BatchProgressCaption(0, run->files.size()));
    const std::size_t workers = run->workersLeft;
    for (std::size_t k = 0; k < workers; ++k) {
        // When a start fails, the worker runs inline on the calling thread, so every counted
        // worker still calls WorkerLeft once and the batch can end.
        if (!work.Start([run] { RunBatchWorker(*run); })) {
            // The workers already started take the remaining files; this one only leaves.
            RunBatchWorker(*run);
        }
    }
    return true;
}

}  // namespace lanque
