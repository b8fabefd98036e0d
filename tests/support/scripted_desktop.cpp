#include "support/scripted_desktop.h"

#include <utility>

namespace lanque::test {

void ScriptedDesktop::QueueOpenFile(Text path) {
    std::lock_guard lock(m_mutex);
    m_openFiles.push_back(std::move(path));
}

void ScriptedDesktop::QueueSaveFile(Text path) {
    std::lock_guard lock(m_mutex);
    m_saveFiles.push_back(std::move(path));
}

void ScriptedDesktop::QueueOpenFiles(Text paths) {
    std::lock_guard lock(m_mutex);
    m_openFilesLists.push_back(std::move(paths));
}

void ScriptedDesktop::QueueFolder(Text folder) {
    std::lock_guard lock(m_mutex);
    m_folders.push_back(std::move(folder));
}

void ScriptedDesktop::QueueAnswer(bool yes) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(yes);
}

void ScriptedDesktop::SetClipboard(Text text) {
    std::lock_guard lock(m_mutex);
    m_clipboard = std::move(text);
}

std::vector<OpenFileRequest> ScriptedDesktop::OpenFileRequests() const {
    std::lock_guard lock(m_mutex);
    return m_openFileRequests;
}

std::vector<SaveFileRequest> ScriptedDesktop::SaveFileRequests() const {
    std::lock_guard lock(m_mutex);
    return m_saveFileRequests;
}

std::vector<OpenFilesRequest> ScriptedDesktop::OpenFilesRequests() const {
    std::lock_guard lock(m_mutex);
    return m_openFilesRequests;
}

std::vector<Text> ScriptedDesktop::FolderTitles() const {
    std::lock_guard lock(m_mutex);
    return m_folderTitles;
}

std::vector<Text> ScriptedDesktop::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<ScriptedDesktop::Question> ScriptedDesktop::Questions() const {
    std::lock_guard lock(m_mutex);
    return m_questions;
}

std::vector<Text> ScriptedDesktop::OpenedAddresses() const {
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

std::vector<Text> ScriptedDesktop::ShownFolders() const {
    std::lock_guard lock(m_mutex);
    return m_shownFolders;
}

Text ScriptedDesktop::Next(std::deque<Text>& queue) {
    if (queue.empty()) {
        return {};
    }
    Text next = std::move(queue.front());
    queue.pop_front();
    return next;
}

Text ScriptedDesktop::OpenFile(const OpenFileRequest& request) {
    std::lock_guard lock(m_mutex);
    m_openFileRequests.push_back(request);
    return Next(m_openFiles);
}

Text ScriptedDesktop::SaveFile(const SaveFileRequest& request) {
    std::lock_guard lock(m_mutex);
    m_saveFileRequests.push_back(request);
    return Next(m_saveFiles);
}

Text ScriptedDesktop::OpenFiles(const OpenFilesRequest& request) {
    std::lock_guard lock(m_mutex);
    m_openFilesRequests.push_back(request);
    return Next(m_openFilesLists);
}

Text ScriptedDesktop::ChooseFolder(const Text& title) {
    std::lock_guard lock(m_mutex);
    m_folderTitles.push_back(title);
    return Next(m_folders);
}

void ScriptedDesktop::ShowMessage(const Text& text) {
    std::lock_guard lock(m_mutex);
    m_messages.push_back(text);
}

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
    std::lock_guard lock(m_mutex);
    return m_clipboard;
}

void ScriptedDesktop::OpenAddress(const Text& address) {
    std::lock_guard lock(m_mutex);
    m_addresses.push_back(address);
}

void ScriptedDesktop::ShowFolderSelected(const Text& folder) {
    std::lock_guard lock(m_mutex);
    m_shownFolders.push_back(folder);
}

}  // namespace lanque::test
