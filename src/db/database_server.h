#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "db/article_store.h"
#include "db/database_target.h"
#include "db/odbc_database.h"
#include "text/text.h"

// The kept connections to a shared database server. Opening a server connection costs tens of statements'
// time (a new server process, the login, the driver's own set-up queries), so each connection is kept
// after its operation and lent to the next one; as many are open as operations ran at once. No program
// lock is held: the server orders concurrent statements itself.
namespace lanque {

enum class ServerOutcome {
    Done,         // the statement ran (and, outside a transaction, was committed)
    Refused,      // the server refused the statement: a duplicate address, or any other statement error
    Unreachable,  // no connection, a lost connection or no answer in time; reported, the connection dropped
};

class ServerConnections : public std::enable_shared_from_this<ServerConnections> {
public:
    // A connection lent to one caller, given back when the lease ends.
    class Lease {
    public:
        Lease() = default;
        Lease(std::shared_ptr<ServerConnections> owner, std::unique_ptr<OdbcDatabase> db);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) noexcept = default;

        explicit operator bool() const { return m_db != nullptr; }
        OdbcDatabase& Db() { return *m_db; }
        // Judges the statement that just failed on this connection: Unreachable (reported; the connection
        // is closed instead of given back) or Refused.
        ServerOutcome Failed();
        // Closes the connection instead of giving it back: its session holds what no later caller may
        // inherit.
        void Drop();

    private:
        std::shared_ptr<ServerConnections> m_owner;
        std::unique_ptr<OdbcDatabase> m_db;
    };

    ServerConnections(const Text& connectionString, DatabaseServerOptions options,
                      DatabaseFailureReporter reporter);
    ServerConnections(const ServerConnections&) = delete;
    ServerConnections& operator=(const ServerConnections&) = delete;

    // A kept connection, or a new one (the tables created first when this process has not yet done so);
    // an empty lease, reported, when the server cannot be reached within the time-outs.
    Lease Acquire();
    // One statement with the texts bound, on a lent connection.
    ServerOutcome Execute(std::string_view statement, const std::vector<Text>& texts,
                          long long* affectedRows = nullptr);
    // Writes "数据库连接失败: " + the driver's message to the reporter.
    void Report(const Text& driverMessage);
    // Closes the idle connections; the ones lent out are kept again when they come back.
    void CloseIdle();

private:
    struct Idle {
        std::unique_ptr<OdbcDatabase> db;
        std::chrono::steady_clock::time_point since;
    };

    std::unique_ptr<OdbcDatabase> Open();
    bool CreateTables(OdbcDatabase& db);
    void GiveBack(std::unique_ptr<OdbcDatabase> db);

    const Text m_connectionString;
    const DatabaseServerOptions m_options;
    std::mutex m_mutex;
    std::vector<Idle> m_idle;
    bool m_tablesReady = false;
    const DatabaseFailureReporter m_reporter;
};

// The store on the server: no program lock, the server orders concurrent statements itself. The keyword's
// folder is still created for the article's text file, and the row is stored with the whole keyword
// whether or not the folder could be made; the shared-file choice has no meaning here.
class ServerArticleStore final : public ArticleStore {
public:
    ServerArticleStore(std::filesystem::path programFolder, const Text& connectionString,
                       DatabaseServerOptions options, DatabaseFailureReporter reporter);
    ~ServerArticleStore() override;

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
    // The fingerprint tables, made when first used: runs that keep no fingerprints never make them. A
    // failure is judged on the lease (a lost connection reported and closed).
    bool MakeFingerprintTables(ServerConnections::Lease& lease);

    const std::filesystem::path m_folder;
    std::atomic<bool> m_fingerprintTables{false};
    // Shared with the leases, which give their connection back to it.
    const std::shared_ptr<ServerConnections> m_connections;
};

}  // namespace lanque
