#include "db/database_files.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/odbc_database.h"
#include "db/schema_sql.h"
#include "text/encodings.h"
#include "text/file_names.h"

namespace lanque {

namespace {

std::filesystem::path Utf8Name(std::string_view gbk) {
    return std::filesystem::path(GbkToUtf8(gbk));
}

std::filesystem::path ResultFileName() {
    return "SpiderResult.mdb";
}

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

// The collector's files keep their changes in a write-ahead log: a commit appends to the log and, with
// normal syncing, returns without waiting for the disk, so recording an address costs a fraction of a
// millisecond instead of a disk flush. A crash of the program loses nothing committed; a power cut can
// lose the last commits but never leaves a file inconsistent.
constexpr const char* kWriteAheadLog = "pragma journal_mode=WAL";

// Switches an open database to the write-ahead log; false when it stays in another mode (another
// process holding it, a file system without shared memory).
bool UseWriteAheadLog(sqlite3* db) {
    bool wal = false;
    sqlite3_exec(
        db, kWriteAheadLog,
        [](void* result, int columns, char** values, char**) {
            *static_cast<bool*>(result) = columns == 1 && values[0] && std::string_view(values[0]) == "wal";
            return 0;
        },
        &wal, nullptr);
    return wal;
}

// A connection to each recently used database file stays open. The connection an operation opens is
// then never the last one to close, and only the last close folds the log back into the file and
// flushes the disk. The files most recently used are kept, a few at a time, so a run over thousands of
// keywords holds a bounded number of descriptors and little memory; a file replaced since (the folder
// deleted and made again) gets a fresh connection.
class KeptConnections {
public:
    // True when the file is in write-ahead-log mode with a connection kept to it.
    bool Keep(const std::filesystem::path& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        Kept& kept = Slot(file);
        kept.lastUse = ++m_uses;
        if (kept.db && kept.device == info.st_dev && kept.inode == info.st_ino) {
            return true;
        }
        kept.db.reset();
        sqlite3* opened = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
        SqliteConnection db(opened);
        if (rc != SQLITE_OK || !UseWriteAheadLog(db.get())) {
            return false;
        }
        kept.db = std::move(db);
        kept.device = info.st_dev;
        kept.inode = info.st_ino;
        return true;
    }

    // Folds each kept file's log back into the file and empties the log, so that the file alone holds
    // every committed row. With no other connection open, nothing holds the checkpoint back.
    void Fold() {
        std::lock_guard lock(m_mutex);
        for (const Kept& kept : m_kept) {
            if (!kept.db) {
                continue;
            }
            sqlite3_wal_checkpoint_v2(kept.db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
    }

    // Closes the connections to files under the folder (every one when the folder is empty). The close
    // of the last connection to a file folds its log back and deletes the log and the shared-memory file;
    // deleting a file closed this way gives its space back at once.
    void ForgetUnder(const std::filesystem::path& folder = {}) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_kept, [&](const Kept& kept) {
            auto [end, _] = std::mismatch(folder.begin(), folder.end(), kept.file.begin(), kept.file.end());
            return end == folder.end();
        });
    }

private:
    static constexpr std::size_t kMostKept = 16;

    struct Kept {
        std::filesystem::path file;
        SqliteConnection db;
        dev_t device = 0;
        ino_t inode = 0;
        unsigned long long lastUse = 0;
    };

    // The file's entry; a new one takes the place of the one used longest ago when all are taken.
    Kept& Slot(const std::filesystem::path& file) {
        auto found =
            std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.file == file; });
        if (found != m_kept.end()) {
            return *found;
        }
        if (m_kept.size() < kMostKept) {
            return m_kept.emplace_back(Kept{file, nullptr});
        }
        Kept& oldest = *std::min_element(m_kept.begin(), m_kept.end(),
                                         [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
        oldest = Kept{file, nullptr};
        return oldest;
    }

    std::mutex m_mutex;
    std::vector<Kept> m_kept;
    unsigned long long m_uses = 0;
};

KeptConnections& Kept() {
    static KeptConnections kept;
    return kept;
}

// Creates the file and runs the schema in it; true when both worked and the file closed cleanly.
bool WriteSchema(const std::filesystem::path& file, const char* schemaSql) {
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteConnection db(opened);  // sqlite3 hands out a handle to close even when the open failed
    if (rc != SQLITE_OK || sqlite3_exec(db.get(), schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !UseWriteAheadLog(db.get())) {
        return false;
    }
    // Closed here rather than by the owner, so that a close that fails is reported.
    return sqlite3_close(db.release()) == SQLITE_OK;
}

// Writes a new database file holding the schema: built under a temporary name beside it and renamed into
// place, so an interrupted creation never leaves a file without its tables.
bool CreateDatabaseFile(const std::filesystem::path& file, const char* schemaSql) {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temporary = file;
    temporary += ".creating-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    bool ok = WriteSchema(temporary, schemaSql);
    std::error_code error;
    if (ok) {
        std::filesystem::rename(temporary, file, error);
        ok = !error;
    }
    if (!ok) {
        std::filesystem::remove(temporary, error);
    }
    return ok;
}

// Folder, file and connection: the steps every operation takes before its statement. False when the
// database cannot be opened.
bool OpenDatabase(OdbcDatabase& db, const std::filesystem::path& folder, const std::filesystem::path& file,
                  const char* schemaSql) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    if (!std::filesystem::exists(file, error) && !CreateDatabaseFile(file, schemaSql)) {
        return false;
    }
    // A file that could not be kept in the log's mode (another program holds it) is written as the
    // driver writes any file.
    const bool logged = Kept().Keep(file);
    return db.ConnectSqliteFile(file,
                                logged ? OdbcDatabase::Sync::Normal : OdbcDatabase::Sync::DriverDefault);
}

}  // namespace

std::filesystem::path DatabaseFolderPath(const std::filesystem::path& programFolder) {
    return programFolder / Utf8Name("数据库文件");
}

std::filesystem::path DeduplicationDatabasePath(const std::filesystem::path& programFolder) {
    return DatabaseFolderPath(programFolder) / "PageUrl.mdb";
}

std::filesystem::path KeywordFolderPath(const std::filesystem::path& programFolder,
                                        std::string_view keyword) {
    return DatabaseFolderPath(programFolder) / FileNameOnDisk(keyword);
}

namespace {

// One statement on the de-duplication table with the address bound: 1 when it succeeded, 0 when it
// failed (a delete that finds nothing fails too), -1 when the database did not open.
int ExecuteOnAddress(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                     std::string_view statement, std::string_view address) {
    // The lock is taken first, so that the connection also closes (when db goes) while it is held.
    std::lock_guard<CriticalSection> hold(databaseLock);
    OdbcDatabase db;
    if (!OpenDatabase(db, DatabaseFolderPath(programFolder), DeduplicationDatabasePath(programFolder),
                      PageUrlSchemaSql())) {
        return -1;
    }
    long long rows = 0;
    return db.ExecuteWithTexts(statement, {Text(address)}, &rows) ? 1 : 0;
}

}  // namespace

int RecordArticleAddress(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                         std::string_view address) {
    return ExecuteOnAddress(programFolder, databaseLock, "insert into `PageUrl` (`Urls`) values (?)",
                            address);
}

int ReleaseArticleAddress(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                          std::string_view address) {
    return ExecuteOnAddress(programFolder, databaseLock, "delete from `PageUrl` where `Urls` = ?", address);
}

int StoreArticle(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                 std::string_view keyword, std::string_view title, std::string_view body,
                 const std::function<bool()>& useSharedFile) {
    std::lock_guard<CriticalSection> hold(databaseLock);
    OdbcDatabase db;
    const std::filesystem::path keywordFolder = KeywordFolderPath(programFolder, keyword);
    std::error_code error;
    std::filesystem::create_directories(keywordFolder, error);
    const bool shared = useSharedFile && useSharedFile();
    const std::filesystem::path folder = shared ? DatabaseFolderPath(programFolder) : keywordFolder;
    if (!OpenDatabase(db, folder, folder / ResultFileName(), SpiderResultSchemaSql())) {
        return -1;
    }
    long long rows = 0;
    bool stored = db.ExecuteWithTexts(
        "insert into `Content` (`标题`,`内容`,`标题En`,`内容En`,`PageUrl`,`已采`,`已发`) values "
        "(?,?,'','','','-1','0')",
        {Text(title), Text(body)}, &rows);
    return stored ? 1 : 0;
}

int StoreArticle(const std::filesystem::path& programFolder, CriticalSection& databaseLock,
                 std::string_view keyword, std::string_view title, std::string_view body,
                 bool useSharedFile) {
    return StoreArticle(programFolder, databaseLock, keyword, title, body,
                        std::function<bool()>([useSharedFile] { return useSharedFile; }));
}

bool DeleteDatabaseFolder(const std::filesystem::path& programFolder, CriticalSection& databaseLock) {
    const std::filesystem::path folder = DatabaseFolderPath(programFolder);
    std::lock_guard<CriticalSection> hold(databaseLock);
    Kept().ForgetUnder(folder);
    std::error_code error;
    // A missing folder is a failure: there was nothing to delete.
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::remove_all(folder, error) != static_cast<std::uintmax_t>(-1) && !error;
}

void FoldDatabaseLogs(CriticalSection& databaseLock) {
    std::lock_guard<CriticalSection> hold(databaseLock);
    Kept().Fold();
}

void CloseDatabaseFiles(CriticalSection& databaseLock) {
    std::lock_guard<CriticalSection> hold(databaseLock);
    Kept().ForgetUnder();
}

ClearResult ClearArticleAddresses(const std::filesystem::path& programFolder, CriticalSection& databaseLock) {
    std::lock_guard<CriticalSection> hold(databaseLock);
    OdbcDatabase db;
    if (!OpenDatabase(db, DatabaseFolderPath(programFolder), DeduplicationDatabasePath(programFolder),
                      PageUrlSchemaSql())) {
        return {false, "链接表链接失败"};
    }
    // The counter of an AUTOINCREMENT table lives in sqlite_sequence; without its row the next Id is 1.
    // Deleting nothing reports "no data", so success is judged by the state left behind.
    db.Execute("delete from `PageUrl`");
    db.Execute("delete from sqlite_sequence where name = 'PageUrl'");
    bool reset = db.TableRowCount("`PageUrl`") == 0 &&
                 db.TableRowCount("sqlite_sequence", Text("where name = 'PageUrl'")) == 0;
    return {reset, reset ? Text("链接表记录清空_成功") : Text("链接表记录清空_失败")};
}

}  // namespace lanque
