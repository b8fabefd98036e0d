#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_context.h"
#include "generate/background_work.h"
#include "http/endpoints.h"
#include "text/text.h"

// Batch rewriting: text files uploaded to the rewriting service, each answer written under the file's
// name into the folder the user chose. A small fixed number of uploads run at once; a file whose rewrite
// failed gets no output file, and an output file is replaced in one step, so a source in the output
// folder is never lost. While a batch runs, "按钮3" shows its progress; at the end one log line counts
// what was written and what failed.
namespace lanque {

inline constexpr const char* kPickFilesButton = "按钮2";
inline constexpr const char* kStartBatchButton = "按钮3";
inline constexpr const char* kPickFolderButton = "按钮4";
inline constexpr const char* kFolderBrowserTitle = "请选择路径";
inline constexpr const char* kNoSaveFolderMessage = "保存目录不能为空";

// Uploads that run at once; the other files wait their turn.
inline constexpr std::size_t kBatchUploadThreads = 6;
// How many failed files the summary line names.
inline constexpr std::size_t kBatchFailuresNamed = 3;

// The batch state of the program: the files picked last and the folder picked last (native paths), and
// whether a batch runs. Made once at start-up and shared by the batch commands; a batch takes its own
// copy of both when it starts, so picking anew meanwhile changes nothing for it.
class BatchState {
public:
    std::vector<std::filesystem::path> BatchFiles() const;
    std::filesystem::path BatchSaveFolder() const;
    void SetBatchFiles(std::vector<std::filesystem::path> files);
    void SetBatchSaveFolder(std::filesystem::path folder);

    // Claims the batch; false when one runs already.
    bool TryBeginBatch();
    void EndBatch();
    bool BatchRunning() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_files;
    std::filesystem::path m_folder;
    bool m_running = false;
};

enum class RewriteOutcome {
    Written,
    Unreadable,     // the source could not be read
    RequestFailed,  // no reply, or one that is not JSON
    NoText,         // a reply without "str"
    NotWritten,     // the output file could not be replaced
};

// "按钮2": the multi-select open dialog starting in the program folder; its answer (none when cancelled)
// becomes the batch's files.
void PickBatchFiles(AppContext& context, BatchState& state);
// "按钮4": the folder browser titled "请选择路径"; its answer (empty when cancelled) becomes the folder.
void PickBatchFolder(AppContext& context, BatchState& state);
// "按钮3": "保存目录不能为空" without a folder; nothing without files or while a batch runs; otherwise the
// batch starts on background threads and the call returns. True when a batch started.
bool StartBatch(const std::shared_ptr<AppContext>& context, const std::shared_ptr<BatchState>& state,
                BackgroundWork& work);

// One file: its bytes uploaded under its GBK name, the reply's "str" written as it comes to
// folder / the file's name. Nothing is written unless the rewrite succeeded.
RewriteOutcome RewriteFile(const Endpoints& endpoints, const std::filesystem::path& source,
                           const std::filesystem::path& folder);

// "处理中 k/N".
Text BatchProgressCaption(std::size_t done, std::size_t total);
// The summary line of a finished batch, naming the first few failed files (GBK names).
Text BatchSummaryLine(std::size_t written, std::size_t failed, const std::vector<Text>& failedNames);

}  // namespace lanque
