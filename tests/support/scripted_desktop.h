#pragma once

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "app/desktop.h"

namespace lanque::test {

// A desktop that answers from a script: each dialog takes the next answer queued for its kind (empty,
// that is cancelled, when none is left), each question the next queued Yes/No (No when none is left).
// It records every request, message, question and opened address, so a test can check what the
// command asked. Any thread may use it.
class ScriptedDesktop : public Desktop {
public:
    struct Question {
        Text title;
        Text text;
    };

    void QueueOpenFile(Text path) {
        Locked([&] { m_openFiles.push_back(std::move(path)); });
    }
    void QueueSaveFile(Text path) {
        Locked([&] { m_saveFiles.push_back(std::move(path)); });
    }
    void QueueOpenFiles(Text paths) {
        Locked([&] { m_openFilesLists.push_back(std::move(paths)); });
    }
    void QueueFolder(Text folder) {
        Locked([&] { m_folders.push_back(std::move(folder)); });
    }
    void QueueAnswer(bool yes) {
        Locked([&] { m_answers.push_back(yes); });
    }
    void SetClipboard(Text text) {
        Locked([&] { m_clipboard = std::move(text); });
    }

    std::vector<OpenFileRequest> OpenFileRequests() const { return Copy(m_openFileRequests); }
    std::vector<SaveFileRequest> SaveFileRequests() const { return Copy(m_saveFileRequests); }
    std::vector<OpenFilesRequest> OpenFilesRequests() const { return Copy(m_openFilesRequests); }
    std::vector<Text> FolderTitles() const { return Copy(m_folderTitles); }
    std::vector<Text> Messages() const { return Copy(m_messages); }
    std::vector<Question> Questions() const { return Copy(m_questions); }
    std::vector<Text> OpenedAddresses() const { return Copy(m_addresses); }
    std::vector<Text> ShownFolders() const { return Copy(m_shownFolders); }

    Text OpenFile(const OpenFileRequest& request) override;
    Text SaveFile(const SaveFileRequest& request) override;
    Text OpenFiles(const OpenFilesRequest& request) override;
    Text ChooseFolder(const Text& title) override;
    void ShowMessage(const Text& text) override;
    bool AskYesNo(const Text& title, const Text& text) override;
    Text ClipboardText() override;
    void OpenAddress(const Text& address) override;
    void ShowFolderSelected(const Text& folder) override;

private:
    template <typename Action>
    void Locked(Action action) {
        std::lock_guard lock(m_mutex);
        action();
    }
    template <typename T>
    T Copy(const T& recorded) const {
        std::lock_guard lock(m_mutex);
        return recorded;
    }
    // Records the request and takes the next queued answer: empty (cancelled) when none is left.
    template <typename Request>
    Text Answer(std::vector<Request>& requests, const Request& request, std::deque<Text>& answers) {
        std::lock_guard lock(m_mutex);
        requests.push_back(request);
        if (answers.empty()) {
            return {};
        }
        Text next = std::move(answers.front());
        answers.pop_front();
        return next;
    }

    mutable std::mutex m_mutex;
    std::deque<Text> m_openFiles, m_saveFiles, m_openFilesLists, m_folders;
    std::deque<bool> m_answers;
    Text m_clipboard;
    std::vector<OpenFileRequest> m_openFileRequests;
    std::vector<SaveFileRequest> m_saveFileRequests;
    std::vector<OpenFilesRequest> m_openFilesRequests;
    std::vector<Text> m_folderTitles, m_messages, m_addresses, m_shownFolders;
    std::vector<Question> m_questions;
};

}  // namespace lanque::test
