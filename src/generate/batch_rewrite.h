#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "http/endpoints.h"
#include "text/text.h"

// Batch rewriting: text files uploaded to the rewriting service, each answer written under the file's
// name into the folder the user chose. A small fixed number of uploads run at once; a file whose rewrite
// failed gets no output file, and an output file is replaced in one step, so a source in the output
// folder is never lost. The window's batch command (app/batch_commands.h) shows the progress and ends
// with one log line counting what was written and what failed.
namespace lanque {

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
    [[nodiscard]] bool TryBeginBatch();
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

// One file: its bytes uploaded under its GBK name, the reply's "str" written as it comes to
// folder / the file's name. Nothing is written unless the rewrite succeeded.
RewriteOutcome RewriteFile(const Endpoints& endpoints, const std::filesystem::path& source,
                           const std::filesystem::path& folder);

// The name a file goes under in the log and in the upload: its native name read as GBK.
Text BatchFileName(const std::filesystem::path& path);
// "处理中 k/N".
Text BatchProgressCaption(std::size_t done, std::size_t total);
// The summary line of a finished batch, naming the first few failed files (GBK names).
Text BatchSummaryLine(std::size_t written, std::size_t failed, const std::vector<Text>& failedNames);

}  // namespace lanque
