/*
 * Stands in for the desktop: each dialog call records its request and takes the next queued answer
 * for that kind, returning empty once the queue is exhausted. All members share one mutex, so
 * queueing, answering and reading the records may happen on different threads.
 */
#include "support/scripted_desktop.h"

#include <utility>

namespace lanque::test {

Text ScriptedDesktop::OpenFile(const OpenFileRequest& request) {
    return Answer(m_openFileRequests, request, m_openFiles);
}

Text ScriptedDesktop::SaveFile(const SaveFileRequest& request) {
    return Answer(m_saveFileRequests, request, m_saveFiles);
}

Text ScriptedDesktop::OpenFiles(const OpenFilesRequest& request) {
    return Answer(m_openFilesRequests, request, m_openFilesLists);
}

Text ScriptedDesktop::ChooseFolder(const Text& title) {
    return Answer(m_folderTitles, title, m_folders);
}

void ScriptedDesktop::ShowMessage(const Text& text) {
    Locked([&] { m_messages.push_back(text); });
}

// An unanswered question is still recorded and counts as No.
bool ScriptedDesktop::AskYesNo(const Text& title, const Text& text) {
    std::lock_guard lock(m_mutex);
    m_questions.push_back({title, text});
    if (m_answers.empty()) {
        return false;
    }
    const bool yes = m_answers.front();
    m_answers.pop_front();
    return yes;
}

Text ScriptedDesktop::ClipboardText() {
    return Copy(m_clipboard);
}

void ScriptedDesktop::OpenAddress(const Text& address) {
    Locked([&] { m_addresses.push_back(address); });
}

void ScriptedDesktop::ShowFolderSelected(const Text& folder) {
    Locked([&] { m_shownFolders.push_back(folder); });
}

}  // namespace lanque::test
