#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "controls/keyword_import.h"
#include "controls/keyword_list.h"
#include "generate/background_work.h"
#include "text/text.h"

// The commands of the keyword list "列表内容采集": its popup menu "菜单" and the files dropped on the
// window. The functions do their whole work on the calling thread; the window runs the long ones through
// KeywordListWork, which keeps only the dialogs on its thread. None of them logs or shows a message.
namespace lanque {

// The filter of the import and export dialogs.
inline constexpr const char* kKeywordFileFilter = "文本文档(*.txt)|*.txt|配置文件(*.ini)|*.ini";
// Asks for a keyword file with the open dialog (the filter above, starting in the program folder, the file
// must exist); nothing when cancelled.
std::optional<std::filesystem::path> ChooseKeywordFile(AppContext& context);
// Imports a keyword file; without one, asks for it first. A cancelled dialog or a file that cannot be
// read changes nothing. Returns the number of rows added.
std::size_t ImportKeywordFile(AppContext& context, std::optional<std::filesystem::path> file = {});
// Files dropped on the window: each is imported in turn, without a dialog.
std::size_t ImportDroppedFiles(KeywordList& list, const std::vector<std::filesystem::path>& files);
// Imports the clipboard's text (GBK, as the desktop hands every text over); empty text changes nothing.
std::size_t ImportClipboard(AppContext& context);

// "全选" (1) and "不选" (0): every row gets that check state.
void SetAllChecks(KeywordList& list, int state);
// "反选": checked rows (1) become unchecked (0), every other row checked.
void InvertChecks(KeywordList& list);

// "导出所有": asks for a file with the save dialog (default extension ".txt", the filter above,
// starting in the program folder, confirming an overwrite); an empty list shows no dialog, and a
// cancelled one gives nothing.
std::optional<std::filesystem::path> ChooseExportFile(AppContext& context);
// Replaces the file with every non-empty keyword followed by "\r\n", as GBK. True when it was written.
bool WriteKeywordFile(const KeywordList& list, const std::filesystem::path& file);
// Both in turn. True when the file was written.
bool ExportKeywords(AppContext& context);

// "清空": removes every row at once, without asking.
void ClearList(KeywordList& list);

// The list commands as the window runs them: the dialogs and the clipboard on the window's thread, the
// reading, splitting and writing of files on threads of their own, one after the other in the order
// they were asked for, so that a long file never holds up the window. Rows appear as each import adds
// them (the list tells its view). Before the list is saved at the program's end, WaitUntilIdle lets the
// imports under way finish, so that no row they read is lost.
class KeywordListWork {
public:
    explicit KeywordListWork(std::shared_ptr<AppContext> context);
    // "导入文件".
    void ImportFile();
    // Files dropped on the window.
    void ImportFiles(std::vector<std::filesystem::path> files);
    // "导入剪辑版".
    void ImportClipboard();
    // "导出所有".
    void Export();
    void WaitUntilIdle() const { m_work.WaitUntilIdle(); }

private:
    void Run(std::function<void(AppContext&)> step);

    // Tickets handed out on the window's thread, served in their order.
    struct Turns {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t next = 0;  // touched on the window's thread only
        std::uint64_t serving = 0;
    };

    std::shared_ptr<AppContext> m_context;
    std::shared_ptr<Turns> m_turns = std::make_shared<Turns>();
    BackgroundWork m_work;
};

}  // namespace lanque
