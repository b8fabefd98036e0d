#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "concurrency/critical_section.h"
#include "db/database_files.h"
#include "text/text.h"

// Where the collector keeps its de-duplication table and its results: the SQLite files under the program
// folder, or one database server that several processes on several machines share, named by an ODBC
// connection string. On the server the tables are created when missing, the result table has a keyword
// column in place of the per-keyword files, and the unique index on the addresses is the server's.
namespace lanque {

struct DatabaseServerOptions {
    std::chrono::seconds loginTimeout{10};      // connecting and logging in
    std::chrono::seconds statementTimeout{30};  // each statement
    // A kept connection idle longer than this is checked before it is used again.
    std::chrono::seconds idleCheck{5};
};

class ServerConnections;

class DatabaseTarget {
public:
    using FailureReporter = std::function<void(const Text& line)>;

    // The SQLite files under the program folder.
    explicit DatabaseTarget(std::filesystem::path programFolder);
    // The server the connection string (GBK) names, or the files when it is empty. Connections are
    // kept open between operations, one per thread that works at a time, and shared by every copy.
    DatabaseTarget(std::filesystem::path programFolder, const Text& connectionString,
                   DatabaseServerOptions options = {});

    const std::filesystem::path& ProgramFolder() const { return m_folder; }
    bool OnServer() const { return m_server != nullptr; }
    // Where the line "数据库连接失败: " + the driver's message goes when the server cannot be reached;
    // set by the owner before work starts. Unset, the line is dropped.
    void SetFailureReporter(FailureReporter reporter);
    // The kept connections (nullptr for the files).
    ServerConnections* Server() const { return m_server.get(); }

private:
    std::filesystem::path m_folder;
    std::shared_ptr<ServerConnections> m_server;
};

// The operations of database_files.h on a target: on the files they are those operations (under the
// database lock); on the server they take no program lock, and a server that cannot be reached makes them
// report and return -1 (ClearArticleAddresses: false with "链接表链接失败"). StoreArticle on the server
// still creates the keyword's folder for the article's text file, and stores the row with the whole
// keyword whether or not the folder could be made; the shared-file choice has no meaning there.
int RecordArticleAddress(const DatabaseTarget& target, CriticalSection& databaseLock,
                         std::string_view address);
int ReleaseArticleAddress(const DatabaseTarget& target, CriticalSection& databaseLock,
                          std::string_view address);
int StoreArticle(const DatabaseTarget& target, CriticalSection& databaseLock, std::string_view keyword,
                 std::string_view title, std::string_view body, const std::function<bool()>& useSharedFile);
ClearResult ClearArticleAddresses(const DatabaseTarget& target, CriticalSection& databaseLock);
// FoldDatabaseLogs and CloseDatabaseFiles of database_files.h on the files; nothing on the server.
void FoldDatabaseLogs(const DatabaseTarget& target, CriticalSection& databaseLock);
void CloseDatabaseFiles(const DatabaseTarget& target, CriticalSection& databaseLock);

// The environment variable that names the server for every front end.
inline constexpr const char* kDatabaseVariable = "LANQUE_DATABASE";
// The section and key of the settings file that names it for the window.
inline constexpr const char* kDatabaseSettingsSection = "设置";
inline constexpr const char* kDatabaseSettingsKey = "数据库连接";

// The connection string in force (GBK): the command line's when given, else LANQUE_DATABASE when set and not
// empty, else the settings file's value; empty means the files.
Text ChooseDatabaseConnection(const std::optional<Text>& commandLine, const Text& settingsValue);

}  // namespace lanque
