#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "db/article_store.h"
#include "db/database_target.h"

// The collector's database files under the program folder F (a UTF-8 path):
//   F/数据库文件/PageUrl.mdb              de-duplication database, table PageUrl
//   F/数据库文件/<keyword>/SpiderResult.mdb result database of one keyword, table Content
//   F/数据库文件/SpiderResult.mdb          the shared result database
// They are SQLite files; a missing one is created from its schema. Commits go to each file's write-ahead
// log; the log goes back into its file when the store's FoldLogs or Close says so.
// Keywords, addresses, titles and bodies are GBK texts; values are bound as parameters, never pasted.
namespace lanque {

std::filesystem::path DatabaseFolderPath(const std::filesystem::path& programFolder);
std::filesystem::path DeduplicationDatabasePath(const std::filesystem::path& programFolder);
// F/数据库文件/<keyword>, under the keyword's name on disk (FileNameOnDisk): its plain UTF-8 form when
// that works as a folder name, else a working name of its own, always inside the database folder.
std::filesystem::path KeywordFolderPath(const std::filesystem::path& programFolder, std::string_view keyword);

// Deletes the database folder with everything in it. False when there was no folder or something could
// not be deleted.
bool RemoveDatabaseFolder(const std::filesystem::path& programFolder);

// The store over the files. One operation runs at a time, whichever file it writes. The connection to each
// recently used file is kept between operations, the files most recently used a few at a time, so a run
// over thousands of keywords holds a bounded number of descriptors; a file replaced since (the folder
// deleted and made again) gets a fresh connection.
class FileArticleStore final : public ArticleStore {
public:
    // A file that cannot be opened or made (a read-only folder, a full disk) is reported once, as
    // "无法打开数据库文件[path]", until it opens again; its operations answer Unavailable.
    explicit FileArticleStore(std::filesystem::path programFolder, DatabaseFailureReporter reporter = {});
    // Closes the kept connections.
    ~FileArticleStore() override;

    RecordOutcome RecordAddress(std::string_view address) override;
    ReleaseOutcome ReleaseAddress(std::string_view address) override;
    StoreOutcome StoreArticle(std::string_view keyword, std::string_view title, std::string_view body,
                              const SharedFileChoice& useSharedFile, std::string_view pageUrl = {}) override;
    FingerprintOutcome RecordFingerprint(const BodyFingerprintRecord& record) override;
    void ForgetFingerprint(std::string_view address) override;
    ClearOutcome ClearAddresses() override;
    bool DeleteDatabaseFolder() override;
    void FoldLogs() override;
    void Close() override;
    ExportResult ExportResults(const ResultSelection& selection,
                               const std::function<bool(const ResultRow&)>& write,
                               const std::function<bool()>& flush) override;

private:
    class KeptConnections;
    class Connection;

    // The database file, made from its schema when missing, and a connection to it; an empty connection
    // when it cannot be opened. Called with the lock held.
    Connection Open(const std::filesystem::path& folder, const std::filesystem::path& file,
                    const char* schemaSql);
    // One statement with the address bound on the de-duplication table: nullopt when the database did not
    // open, else whether the statement succeeded (a delete that finds nothing fails too).
    std::optional<bool> ExecuteOnAddress(std::string_view statement, std::string_view address);

    // The de-duplication database with its fingerprint tables made when missing; called with the lock held.
    Connection OpenWithFingerprints();

    Connection Opened(const std::filesystem::path& file, Connection connection);

    const std::filesystem::path m_folder;
    const DatabaseFailureReporter m_reporter;
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_failing;  // reported as not opening, not opened since
    bool m_fingerprintTables = false;           // made in the current de-duplication file
    const std::unique_ptr<KeptConnections> m_kept;
};

}  // namespace lanque
