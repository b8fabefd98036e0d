#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "concurrency/critical_section.h"
#include "text/text.h"

// The collector's database files under the program folder F (a UTF-8 path):
//   F/数据库文件/PageUrl.mdb              de-duplication database, table PageUrl
//   F/数据库文件/<keyword>/SpiderResult.mdb result database of one keyword, table Content
//   F/数据库文件/SpiderResult.mdb          the shared result database
// They are SQLite files; a missing one is created from its schema. Every operation opens and closes its
// own connection while holding the database lock, so one statement runs at a time in the whole program.
// Commits go to each file's write-ahead log, and a connection to each recently used file is kept between
// operations; the log goes back into its file when FoldDatabaseLogs or CloseDatabaseFiles says so.
// Keywords, addresses, titles and bodies are GBK texts; values are bound as parameters, never pasted.
namespace lanque {

std::filesystem::path DatabaseFolderPath(const std::filesystem::path& programFolder);
std::filesystem::path DeduplicationDatabasePath(const std::filesystem::path& programFolder);
// F/数据库文件/<keyword>, under the keyword's name on disk (FileNameOnDisk): its plain UTF-8 form when
// that works as a folder name, else a working name of its own, always inside the database folder.
std::filesystem::path KeywordFolderPath(const std::filesystem::path& programFolder, std::string_view keyword);

// 1 inserted, 0 not inserted (already present, or the statement failed), -1 the database did not open.
int RecordArticleAddress(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                         std::string_view address);
// Takes a recorded address out of the de-duplication table again, so that a later search finds it new:
// for an address whose article was never fetched. 1 removed, 0 not removed (not present, or the statement
// failed), -1 the database did not open.
int ReleaseArticleAddress(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                          std::string_view address);

// Stores one article row in the keyword's result database, or in the shared one when useSharedFile
// says so at the moment of storing. The keyword's folder is created either way, for the article's text
// file, but the shared file does not need it. 1 stored, 0 statement failed, -1 the database did not open.
int StoreArticle(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                 std::string_view keyword, std::string_view title, std::string_view body,
                 const std::function<bool()>& useSharedFile);
int StoreArticle(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                 std::string_view keyword, std::string_view title, std::string_view body, bool useSharedFile);

// Deletes the database folder with everything in it, under the database lock so no operation runs into
// it half way. False when there was no folder or something could not be deleted (what was deleted stays
// deleted; the next operation makes the files it needs again).
bool DeleteDatabaseFolder(const std::filesystem::path& programFolder, CriticalSection& databaseLock);

// Folds the write-ahead log of every file with a kept connection back into the file, so that the file
// alone (copied without the log) holds every committed row; the connections stay kept.
void FoldDatabaseLogs(CriticalSection& databaseLock);
// Folds back and closes every kept connection, leaving no log or shared-memory file beside the files:
// for every end of the program. Safe at any time and more than once; operations after it work as
// before and keep connections again.
void CloseDatabaseFiles(CriticalSection& databaseLock);

struct ClearResult {
    bool ok = false;
    // "链接表记录清空_成功", "链接表记录清空_失败" or "链接表链接失败" (GBK).
    Text message;
};

// Empties the de-duplication table and restarts its Id counter at 1.
ClearResult ClearArticleAddresses(const std::filesystem::path& programFolder, CriticalSection& databaseLock);

}  // namespace lanque
