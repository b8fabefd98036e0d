#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "app/keyword_list.h"
#include "text/text.h"

// The commands of the keyword list "列表内容采集": its popup menu "菜单" and the files dropped on the
// window. They run on the GUI thread; none of them logs or shows a message.
namespace lanque {

// The filter of the import and export dialogs.
inline constexpr const char* kKeywordFileFilter = "文本文档(*.txt)|*.txt|配置文件(*.ini)|*.ini";
// Keyword files larger than this are not read.
inline constexpr std::size_t kKeywordFileLimit = std::size_t{256} << 20;

// Adds one checked row per non-empty line of text; a line ends at CR LF, a lone LF, a lone CR or a
// zero byte, so that no keyword holds any of them. A line is cut at the separator into at most as
// many pieces as the largest field number; the pieces whose 1-based numbers are in fields become the
// row's keyword and status, in their own order; a line giving fewer pieces than fields has numbers
// adds nothing. Rows already in the list keep their texts and check states; then every row is
// renumbered. Window events are processed after every 10000 lines read and every 1000 rows
// renumbered. Returns the number of rows added.
std::size_t ImportText(KeywordList& list, const Text& text, const Text& separator = "----",
                       const std::vector<int>& fields = {1});

// The text of an imported file, as GBK: a UTF-8 or UTF-16 byte-order mark decides; without one, valid
// UTF-8 is converted unless the bytes read as GBK give Chinese text where the UTF-8 reading does not
// (fewer characters that do not belong in Chinese text; a tie goes to UTF-8); any other bytes are GBK
// already.
Text ImportedFileText(const Bytes& bytes);

// Imports a keyword file. Without a file, asks for one with the open dialog (the filter above,
// starting in the program folder, the file must exist); a cancelled dialog changes nothing. A file
// that cannot be read changes nothing. Returns the number of rows added.
std::size_t ImportKeywordFile(AppContext& context, std::optional<std::filesystem::path> file = {});
// Files dropped on the window: each is imported in turn, without a dialog.
std::size_t ImportDroppedFiles(AppContext& context, const std::vector<std::filesystem::path>& files);
// Imports the clipboard's text (GBK, as the desktop hands every text over); empty text changes nothing.
std::size_t ImportClipboard(AppContext& context);

// "全选" (1) and "不选" (0): every row gets that check state.
void SetAllChecks(KeywordList& list, int state);
// "反选": checked rows (1) become unchecked (0), every other row checked.
void InvertChecks(KeywordList& list);

// "导出所有": asks for a file with the save dialog (default extension ".txt", the filter above,
// starting in the program folder, confirming an overwrite) and replaces it with every non-empty
// keyword followed by "\r\n", as GBK. An empty list shows no dialog. True when the file was written.
bool ExportKeywords(AppContext& context);

// "清空": removes every row at once, without asking.
void ClearList(KeywordList& list);

}  // namespace lanque
