#include "generate/batch_rewrite.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "concurrency/file_io.h"
#include "generate/rewrite_client.h"
#include "http/transfer_limits.h"
#include "http/wininet_client.h"
#include "script/json_document.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// A source larger than a reply may be is refused rather than loaded.
constexpr std::size_t kMaxSourceBytes = kDefaultMaxReplyBytes;

// The name a file goes under in the log and in the upload: its native name read as GBK.
Text GbkName(const std::filesystem::path& path) {
    return Utf8ToGbk(path.filename().string());
}

// One batch: its own copy of the files and the folder, the next file to take, and what came of those done.
struct BatchRun {
    std::shared_ptr<AppContext> context;
    std::shared_ptr<BatchState> state;
    std::vector<std::filesystem::path> files;
    std::filesystem::path folder;
    Text idleCaption;

    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::size_t done = 0;
    std::size_t written = 0;
    std::vector<Text> failedNames;  // the first few
    std::size_t failed = 0;
    std::size_t workersLeft = 0;

    void Record(const std::filesystem::path& file, RewriteOutcome outcome);
    // Called by each worker as it leaves; the last one ends the batch.
    void WorkerLeft();
};

void BatchRun::Record(const std::filesystem::path& file, RewriteOutcome outcome) {
    std::lock_guard lock(mutex);
    ++done;
    if (outcome == RewriteOutcome::Written) {
        ++written;
    } else if (++failed <= kBatchFailuresNamed) {
        failedNames.push_back(GbkName(file));
    }
    // Under the lock, so the caption never goes back to a smaller count.
    context->board.SetCaption(kStartBatchButton, BatchProgressCaption(done, files.size()));
}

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

void RunBatchWorker(BatchRun& run) {
    for (;;) {
        const std::size_t index = run.next.fetch_add(1);
        if (index >= run.files.size()) {
            break;
        }
        const std::filesystem::path& file = run.files[index];
        run.Record(file, RewriteFile(run.context->endpoints, file, run.folder));
    }
    run.WorkerLeft();
}

}  // namespace

std::vector<std::filesystem::path> BatchState::BatchFiles() const {
    std::lock_guard lock(m_mutex);
    return m_files;
}

std::filesystem::path BatchState::BatchSaveFolder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

void BatchState::SetBatchFiles(std::vector<std::filesystem::path> files) {
    std::lock_guard lock(m_mutex);
    m_files = std::move(files);
}

void BatchState::SetBatchSaveFolder(std::filesystem::path folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

bool BatchState::TryBeginBatch() {
    std::lock_guard lock(m_mutex);
    return !std::exchange(m_running, true);
}

void BatchState::EndBatch() {
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool BatchState::BatchRunning() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

void PickBatchFiles(AppContext& context, BatchState& state) {
    OpenFilesRequest request;
    request.initialDirectory = context.folder.string();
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
        if (!work.Start([run] { RunBatchWorker(*run); })) {
            // The workers already started take the remaining files; this one only leaves.
            RunBatchWorker(*run);
        }
    }
    return true;
}

RewriteOutcome RewriteFile(const Endpoints& endpoints, const std::filesystem::path& source,
                           const std::filesystem::path& folder) {
    const std::optional<Bytes> content = ReadWholeFile(source, kMaxSourceBytes);
    if (!content) {
        return RewriteOutcome::Unreadable;
    }
    WinInetOptions options;
    options.method = Method::Post;
    options.extraHeaders = Text(kUploadHeaders);
    options.postBytes = UploadBody(GbkName(source), *content);
    const Bytes reply = WinInetClient(RewriteAddress(endpoints), options);
    JsonDocument document;
    if (!ReadReply(reply, document)) {
        return RewriteOutcome::RequestFailed;
    }
    if (!document.Has("str")) {
        return RewriteOutcome::NoText;
    }
    const bool replaced = ReplaceFileContents(folder / source.filename(), document.GetText("str"));
    return replaced ? RewriteOutcome::Written : RewriteOutcome::NotWritten;
}

Text BatchProgressCaption(std::size_t done, std::size_t total) {
    return "处理中 " + std::to_string(done) + "/" + std::to_string(total);
}

Text BatchSummaryLine(std::size_t written, std::size_t failed, const std::vector<Text>& failedNames) {
    Text line =
        "批量处理结束：写入" + std::to_string(written) + "个文件，失败" + std::to_string(failed) + "个";
    if (failed == 0) {
        return line;
    }
    line += "（";
    for (std::size_t k = 0; k < failedNames.size(); ++k) {
        line += (k > 0 ? "、" : "") + failedNames[k];
    }
    return line + (failed > failedNames.size() ? "等）" : "）");
}

}  // namespace lanque
