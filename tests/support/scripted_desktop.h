#pragma once

#include <deque>
#include <mutex>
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

    void QueueOpenFile(Text path);
    void QueueSaveFile(Text path);
    void QueueOpenFiles(Text paths);
    void QueueFolder(Text folder);
    void QueueAnswer(bool yes);
    void SetClipboard(Text text);

    std::vector<OpenFileRequest> OpenFileRequests() const;
    std::vector<SaveFileRequest> SaveFileRequests() const;
    std::vector<OpenFilesRequest> OpenFilesRequests() const;
    std::vector<Text> FolderTitles() const;
    std::vector<Text> Messages() const;
    std::vector<Question> Questions() const;
    std::vector<Text> OpenedAddresses() const;
    std::vector<Text> ShownFolders() const;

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
    static Text Next(std::deque<Text>& queue);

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
