/*
 * Implements the keyword list's menu commands as plain functions that run on the caller's thread.
 * KeywordListWork keeps dialogs and clipboard reads on the window's thread and hands the importing
 * and writing to background threads. Each background step draws a ticket when it is requested,
 * waits until that ticket is served, runs, and then serves the next one. Steps therefore finish in
 * request order, however the threads are scheduled.
 */
#include "app/keyword_commands.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "concurrency/file_io.h"
#include "text/encodings.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace lanque {

std::optional<std::filesystem::path> ChooseKeywordFile(AppContext& context) {
    OpenFileRequest request;
    request.filter = kKeywordFileFilter;
    request.initialDirectory = context.engine.folder.string();
    request.fileMustExist = true;
    const Text chosen = context.desktop->OpenFile(request);
    if (chosen.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen);
}

std::size_t ImportKeywordFile(AppContext& context, std::optional<std::filesystem::path> file) {
    if (!file) {
        file = ChooseKeywordFile(context);
    }
    // A given or chosen file is imported; a cancelled dialog returns 0 without touching the list.
    return file ? ImportFile(context.keywords, *file) : 0;
}

std::size_t ImportDroppedFiles(KeywordList& list, const std::vector<std::filesystem::path>& files) {
    std::size_t added = 0;
    for (const std::filesystem::path& file : files) {
        added += ImportFile(list, file);
    }
    return added;
}

std::size_t ImportClipboard(AppContext& context) {
    const Text text = context.desktop->ClipboardText();
    return text.empty() ? 0 : ImportText(context.keywords, text);
}

void SetAllChecks(KeywordList& list, int state) {
    list.ChangeAllChecks([state](int) { return state; });
}

void InvertChecks(KeywordList& list) {
    // Only 1 maps to 0; 0 and any other value map to 1.
    list.ChangeAllChecks([](int state) { return state == 1 ? 0 : 1; });
}

std::optional<std::filesystem::path> ChooseExportFile(AppContext& context) {
    if (context.keywords.RowCount() == 0) {
        return std::nullopt;
    }
    SaveFileRequest request;
    request.filter = kKeywordFileFilter;
    request.initialDirectory = context.engine.folder.string();
    request.defaultExtension = ".txt";
    request.confirmOverwrite = true;
    const Text chosen = context.desktop->SaveFile(request);
    if (chosen.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen);
}

bool WriteKeywordFile(const KeywordList& list, const std::filesystem::path& file) {
    Text out;
    for (const KeywordRow& row : list.Rows()) {
        // Empty keywords are skipped: rows "a", "", "b" give the file a\r\nb\r\n.
        if (!row.keyword.empty()) {
            out += row.keyword;
            out += kCrLf;
        }
    }
    return ReplaceFileContents(file, out);
}

bool ExportKeywords(AppContext& context) {
    const std::optional<std::filesystem::path> file = ChooseExportFile(context);
    return file && WriteKeywordFile(context.keywords, *file);
}

void ClearList(KeywordList& list) {
    list.Clear();
}

KeywordListWork::KeywordListWork(std::shared_ptr<AppContext> context) : m_context(std::move(context)) {}

void KeywordListWork::ImportFile() {
    if (std::optional<std::filesystem::path> file = ChooseKeywordFile(*m_context)) {
        ImportFiles({std::move(*file)});
    }
}

void KeywordListWork::ImportFiles(std::vector<std::filesystem::path> files) {
    Run([files = std::move(files)](AppContext& context) { ImportDroppedFiles(context.keywords, files); });
}

void KeywordListWork::ImportClipboard() {
    // The clipboard is read here on the window's thread; only the import of the captured text runs
    // in the background.
    Text text = m_context->desktop->ClipboardText();
    if (!text.empty()) {
        Run([text = std::move(text)](AppContext& context) { ImportText(context.keywords, text); });
    }
}

void KeywordListWork::Export() {
    if (std::optional<std::filesystem::path> file = ChooseExportFile(*m_context)) {
        Run([file = std::move(*file)](AppContext& context) { WriteKeywordFile(context.keywords, file); });
    }
}

void KeywordListWork::Run(std::function<void(AppContext&)> step) {
    // The ticket is drawn on the calling thread at request time. The task keeps the context and
    // the turns alive through its shared pointers.
    auto task = [context = m_context, step, turns = m_turns, turn = m_turns->next++] {
        std::unique_lock lock(turns->mutex);
        turns->changed.wait(lock, [&] { return turns->serving == turn; });
        // The lock is released while the step runs, so it guards only the serving counter and its
        // notification.
        lock.unlock();
        step(*context);
        lock.lock();
        ++turns->serving;
        turns->changed.notify_all();
    };
    // Without a worker thread the task runs here. It still waits for earlier tickets and then
    // serves its own, so later tasks are not stalled.
    if (!m_work.Start(task)) {
        task();
    }
}

}  // namespace lanque
