/*
 * Holds the program's batch state behind a single mutex, with getters that return copies. It also
 * performs one file's rewrite and formats the batch's progress and summary texts. RewriteFile
 * reads the source within a byte bound, posts it, and reads the reply as JSON. Only a reply that
 * holds "str" leads to a write.
 */
#include "generate/batch_rewrite.h"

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
    // Only the caller that finds m_running false gets true; later callers get false until
    // EndBatch.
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

RewriteOutcome RewriteFile(const Endpoints& endpoints, const std::filesystem::path& source,
                           const std::filesystem::path& folder) {
    // A file that cannot be read within kMaxSourceBytes makes no request.
    const std::optional<Bytes> content = ReadWholeFile(source, kMaxSourceBytes);
    if (!content) {
        return RewriteOutcome::Unreadable;
    }
    WinInetOptions options;
    options.method = Method::Post;
    options.extraHeaders = Text(kUploadHeaders);
    options.postBytes = UploadBody(BatchFileName(source), *content);
    const Bytes reply = WinInetClient(RewriteAddress(endpoints), options);
    JsonDocument document;
    if (!ReadReply(reply, document)) {
        return RewriteOutcome::RequestFailed;
    }
    if (!document.Has("str")) {
        return RewriteOutcome::NoText;
    }
    // The output takes the source's own file name, so a source already in the folder is the file
    // replaced.
    const bool replaced = ReplaceFileContents(folder / source.filename(), document.GetText("str"));
    return replaced ? RewriteOutcome::Written : RewriteOutcome::NotWritten;
}

Text BatchFileName(const std::filesystem::path& path) {
    return Utf8ToGbk(path.filename().string());
}

Text BatchProgressCaption(std::size_t done, std::size_t total) {
    return "处理中 " + std::to_string(done) + "/" + std::to_string(total);
}

Text BatchSummaryLine(std::size_t written, std::size_t failed, const std::vector<Text>& failedNames) {
    Text line =
        "批量处理结束：写入" + std::to_string(written) + "个文件，失败" + std::to_string(failed) + "个";
    // With no failures the line ends without the parenthesised list.
    if (failed == 0) {
        return line;
    }
    line += "（";
    for (std::size_t k = 0; k < failedNames.size(); ++k) {
        line += (k > 0 ? "、" : "") + failedNames[k];
    }
    // Names are joined with the list separator; with 5 failed and 3 names, the closing adds a
    // marker for the unnamed rest.
    return line + (failed > failedNames.size() ? "等）" : "）");
}

}  // namespace lanque
