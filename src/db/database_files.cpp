#include "db/database_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/fingerprint_index.h"
#include "db/odbc_database.h"
#include "db/result_export.h"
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

// Switches the connection's file to the write-ahead log, which the file then keeps; false when it stays in
// another mode. Asked on the connection that is kept, so the file's log is opened once.
bool UseWriteAheadLog(OdbcDatabase& db) {
    const StatementHandle mode = db.OpenQuery(kWriteAheadLog, CursorType::ForwardOnly);
    return mode && db.FetchNext(mode) && db.TextAt(mode, 0) == "wal";
}

// The file under its temporary name is nobody's yet: its statements keep their journal in memory and
// do not wait for the disk, which FlushToDisk does once for all of them before the file gets its name.
constexpr const char* kUnsyncedWrites = "pragma journal_mode=MEMORY; pragma synchronous=OFF";

// Waits until the file's contents are on the disk; false when they may not be.
bool FlushToDisk(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && flushed;
}

// Creates the file and runs the schema in it; true when both worked, the file closed cleanly and its
// contents are on the disk.
bool WriteSchema(const std::filesystem::path& file, const char* schemaSql) {
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteConnection db(opened);  // sqlite3 hands out a handle to close even when the open failed
    if (rc != SQLITE_OK || sqlite3_exec(db.get(), kUnsyncedWrites, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db.get(), schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !UseWriteAheadLog(db.get())) {
        return false;
    }
    // Closed here rather than by the owner, so that a close that fails is reported.
    return sqlite3_close(db.release()) == SQLITE_OK && FlushToDisk(file);
}

// Moves a new file to its name, unless another program made a file of that name meanwhile: that one may
// already hold rows, which replacing it would lose. True when the name holds a file either way.
bool PlaceNewFile(const std::filesystem::path& temporary, const std::filesystem::path& file) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0 ||
        errno == EEXIST) {
        return true;
    }
    // A file system that cannot rename without replacing.
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

// Writes a new database file holding the schema: built under a temporary name beside it and renamed into
// place, so an interrupted creation never leaves a file without its tables.
bool CreateDatabaseFile(const std::filesystem::path& file, const char* schemaSql) {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temporary = file;
    temporary += ".creating-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const bool ok = WriteSchema(temporary, schemaSql) && PlaceNewFile(temporary, file);
    std::error_code error;
    std::filesystem::remove(temporary, error);
    return ok;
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

bool RemoveDatabaseFolder(const std::filesystem::path& programFolder) {
    const std::filesystem::path folder = DatabaseFolderPath(programFolder);
    std::error_code error;
    // A missing folder is a failure: there was nothing to delete.
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::remove_all(folder, error) != static_cast<std::uintmax_t>(-1) && !error;
}

// Each file's connection stays open between operations. Opening one costs more than the statement it
// runs (the driver manager looks up the driver's functions, the driver sets up its modules), and closing
// the last connection to a file folds the log back and flushes the disk, which a kept connection does
// only when asked.
class FileArticleStore::KeptConnections {
public:
    // The file's kept connection, opened when there is none or the file was replaced since; nullptr when
    // the file cannot be kept in the log's mode.
    OdbcDatabase* Connection(const std::filesystem::path& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return nullptr;
        }
        Kept& kept = Slot(file);
        kept.lastUse = ++m_uses;
        kept.usedSinceFold = true;
        // A kept connection holds the file it opened, so a file made since at the same path has another
        // inode.
        if (kept.db && kept.device == info.st_dev && kept.inode == info.st_ino) {
            return kept.db.get();
        }
        kept.db.reset();
        auto db = std::make_unique<OdbcDatabase>();
        if (!db->ConnectSqliteFile(file, OdbcDatabase::Sync::Normal) || !UseWriteAheadLog(*db)) {
            return nullptr;
        }
        kept.db = std::move(db);
        kept.device = info.st_dev;
        kept.inode = info.st_ino;
        return kept.db.get();
    }

    // Folds the log of each kept file used since its last fold back into the file and empties the log, so
    // that the file alone holds every committed row. With no statement open on the connections, nothing
    // holds the checkpoint back. A file left alone since has nothing to fold, and emptying its empty log
    // again would still write the log's inode to the disk.
    void Fold() {
        for (Kept& kept : m_kept) {
            if (kept.db && kept.usedSinceFold) {
                kept.db->Execute("pragma wal_checkpoint(TRUNCATE)");
                kept.usedSinceFold = false;
            }
        }
    }

    // Closes the connections to files under the folder (every one when the folder is empty). The close
    // of the last connection to a file folds its log back and deletes the log and the shared-memory file;
    // deleting a file closed this way gives its space back at once.
    void ForgetUnder(const std::filesystem::path& folder = {}) {
        std::erase_if(m_kept, [&](const Kept& kept) {
            auto [end, _] = std::mismatch(folder.begin(), folder.end(), kept.file.begin(), kept.file.end());
            return end == folder.end();
        });
    }

private:
    static constexpr std::size_t kMostKept = 16;

    struct Kept {
        std::filesystem::path file;
        std::unique_ptr<OdbcDatabase> db;
        dev_t device = 0;
        ino_t inode = 0;
        unsigned long long lastUse = 0;
        bool usedSinceFold = false;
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

    std::vector<Kept> m_kept;
    unsigned long long m_uses = 0;
};

// The connection an operation runs its statement on: the file's kept one, or one of its own.
class FileArticleStore::Connection {
public:
    Connection() = default;
    explicit Connection(OdbcDatabase* kept) : m_db(kept) {}
    explicit Connection(std::unique_ptr<OdbcDatabase> own) : m_own(std::move(own)), m_db(m_own.get()) {}

    explicit operator bool() const { return m_db != nullptr; }
    OdbcDatabase* operator->() const { return m_db; }
    OdbcDatabase& operator*() const { return *m_db; }

private:
    std::unique_ptr<OdbcDatabase> m_own;
    OdbcDatabase* m_db = nullptr;
};

FileArticleStore::FileArticleStore(std::filesystem::path programFolder, DatabaseFailureReporter reporter)
    : m_folder(std::move(programFolder)),
      m_reporter(std::move(reporter)),
      m_kept(std::make_unique<KeptConnections>()) {}

FileArticleStore::~FileArticleStore() {
    Close();
}

FileArticleStore::Connection FileArticleStore::Open(const std::filesystem::path& folder,
                                                    const std::filesystem::path& file,
                                                    const char* schemaSql) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        return Opened(file, {});
    }
    if (!std::filesystem::exists(file, error) && !CreateDatabaseFile(file, schemaSql)) {
        return Opened(file, {});
    }
    if (OdbcDatabase* kept = m_kept->Connection(file)) {
        return Opened(file, Connection(kept));
    }
    // A file that could not be kept in the log's mode (another program holds it) is written as the
    // driver writes any file, on a connection of its own.
    auto own = std::make_unique<OdbcDatabase>();
    if (!own->ConnectSqliteFile(file, OdbcDatabase::Sync::DriverDefault)) {
        return Opened(file, {});
    }
    return Opened(file, Connection(std::move(own)));
}

// Says once that a file does not open, and again only after it has opened in between.
FileArticleStore::Connection FileArticleStore::Opened(const std::filesystem::path& file,
                                                      Connection connection) {
    if (connection) {
        m_failing.erase(file);
    } else if (m_failing.insert(file).second && m_reporter) {
        m_reporter("无法打开数据库文件[" + Utf8ToGbk(file.string()) + "]");
    }
    return connection;
}

std::optional<bool> FileArticleStore::ExecuteOnAddress(std::string_view statement, std::string_view address) {
    std::lock_guard hold(m_mutex);
    Connection db =
        Open(DatabaseFolderPath(m_folder), DeduplicationDatabasePath(m_folder), PageUrlSchemaSql());
    if (!db) {
        return std::nullopt;
    }
    long long rows = 0;
    return db->ExecuteWithTexts(statement, {Text(address)}, &rows);
}

RecordOutcome FileArticleStore::RecordAddress(std::string_view address) {
    const std::optional<bool> inserted =
        ExecuteOnAddress("insert into `PageUrl` (`Urls`) values (?)", address);
    return !inserted   ? RecordOutcome::Unavailable
           : *inserted ? RecordOutcome::New
                       : RecordOutcome::AlreadySeen;
}

ReleaseOutcome FileArticleStore::ReleaseAddress(std::string_view address) {
    const std::optional<bool> deleted = ExecuteOnAddress("delete from `PageUrl` where `Urls` = ?", address);
    return !deleted   ? ReleaseOutcome::Unavailable
           : *deleted ? ReleaseOutcome::Released
                      : ReleaseOutcome::NotHeld;
}

StoreOutcome FileArticleStore::StoreArticle(std::string_view keyword, std::string_view title,
                                            std::string_view body, const SharedFileChoice& useSharedFile,
                                            std::string_view pageUrl) {
    std::lock_guard hold(m_mutex);
    const std::filesystem::path keywordFolder = KeywordFolderPath(m_folder, keyword);
    std::error_code error;
    std::filesystem::create_directories(keywordFolder, error);
    const bool shared = useSharedFile && useSharedFile();
    const std::filesystem::path folder = shared ? DatabaseFolderPath(m_folder) : keywordFolder;
    Connection db = Open(folder, folder / ResultFileName(), SpiderResultSchemaSql());
    if (!db) {
        return StoreOutcome::Unavailable;
    }
    long long rows = 0;
    const bool stored = db->ExecuteWithTexts(
        "insert into `Content` (`标题`,`内容`,`标题En`,`内容En`,`PageUrl`,`已采`,`已发`) values "
        "(?,?,'','',?,'-1','0')",
        {Text(title), Text(body), Text(pageUrl)}, &rows);
    return stored ? StoreOutcome::Stored : StoreOutcome::Refused;
}

FileArticleStore::Connection FileArticleStore::OpenWithFingerprints() {
    Connection db =
        Open(DatabaseFolderPath(m_folder), DeduplicationDatabasePath(m_folder), PageUrlSchemaSql());
    if (db && !m_fingerprintTables) {
        // A file made before fingerprints were kept lacks their tables: they are added beside PageUrl.
        sqlite3* opened = nullptr;
        const int rc = sqlite3_open_v2(DeduplicationDatabasePath(m_folder).c_str(), &opened,
                                       SQLITE_OPEN_READWRITE, nullptr);
        SqliteConnection added(opened);
        m_fingerprintTables = rc == SQLITE_OK && sqlite3_exec(added.get(), FingerprintSchemaSql(), nullptr,
                                                              nullptr, nullptr) == SQLITE_OK;
    }
    return m_fingerprintTables ? std::move(db) : Connection();
}

FingerprintOutcome FileArticleStore::RecordFingerprint(const BodyFingerprintRecord& record) {
    std::lock_guard hold(m_mutex);
    Connection db = OpenWithFingerprints();
    return db ? RecordFingerprintOn(*db, record) : FingerprintOutcome{};
}

void FileArticleStore::ForgetFingerprint(std::string_view address) {
    std::lock_guard hold(m_mutex);
    if (Connection db = OpenWithFingerprints()) {
        ForgetFingerprintOn(*db, address);
    }
}

ClearOutcome FileArticleStore::ClearAddresses() {
    std::lock_guard hold(m_mutex);
    Connection db =
        Open(DatabaseFolderPath(m_folder), DeduplicationDatabasePath(m_folder), PageUrlSchemaSql());
    if (!db) {
        return ClearOutcome::Unavailable;
    }
    // The counter of an AUTOINCREMENT table lives in sqlite_sequence; without its row the next Id is 1.
    // Deleting nothing reports "no data", so success is judged by the state left behind.
    db->Execute("delete from `PageUrl`");
    db->Execute("delete from sqlite_sequence where name = 'PageUrl'");
    const bool reset = db->TableRowCount("`PageUrl`") == 0 &&
                       db->TableRowCount("sqlite_sequence", Text("where name = 'PageUrl'")) == 0;
    return reset ? ClearOutcome::Cleared : ClearOutcome::Failed;
}

bool FileArticleStore::DeleteDatabaseFolder() {
    std::lock_guard hold(m_mutex);
    m_kept->ForgetUnder(DatabaseFolderPath(m_folder));
    m_fingerprintTables = false;
    return RemoveDatabaseFolder(m_folder);
}

void FileArticleStore::FoldLogs() {
    std::lock_guard hold(m_mutex);
    m_kept->Fold();
}

void FileArticleStore::Close() {
    std::lock_guard hold(m_mutex);
    m_kept->ForgetUnder();
}

ExportResult FileArticleStore::ExportResults(const ResultSelection& selection,
                                             const std::function<bool(const ResultRow&)>& write,
                                             const std::function<bool()>& flush) {
    return ExportFileResults(m_folder, selection, write, flush);
}

}  // namespace lanque
