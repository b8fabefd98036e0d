#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

// One ODBC environment and at most one connection, over unixODBC. Texts passed in and read out are GBK;
// statements, connection strings and texts cross the ODBC boundary as UTF-8 (converted here), so the
// database files hold ordinary UTF-8 text. Binary values (Bytes) are passed unchanged.
// An object is used by one thread at a time; a driver call counts as successful only when it returns
// SQL_SUCCESS unless an operation says otherwise. The ODBC headers stay inside src/db.
namespace lanque {

// An ODBC connection handle (SQLHDBC) as the driver manager hands it out.
using OdbcConnectionHandle = void*;

// The ODBC cursor types, with ODBC's values.
enum class CursorType { ForwardOnly = 0, KeysetDriven = 1, Dynamic = 2, Static = 3 };

// A statement handed out by OpenQuery or Prepare. It owns the ODBC statement and frees it when it goes
// (or at FreeStatement); move-only. Like std::unique_ptr, an empty one is "no statement" and compares
// equal to nullptr. A statement ends with its connection: once the database has closed that connection,
// or is gone, the statement is empty.
class StatementHandle {
public:
    StatementHandle() noexcept;
    StatementHandle(std::nullptr_t) noexcept;
    ~StatementHandle();
    StatementHandle(StatementHandle&& other) noexcept;
    StatementHandle& operator=(StatementHandle&& other) noexcept;

    explicit operator bool() const;
    friend bool operator==(const StatementHandle& statement, std::nullptr_t) { return !statement; }

private:
    friend class OdbcDatabase;
    struct State;
    explicit StatementHandle(std::unique_ptr<State> state) noexcept;
    // The SQLHSTMT while the statement and its connection live, else null.
    void* Raw() const;

    std::unique_ptr<State> m_state;
};

// The state and message (GBK) of a driver's diagnostic record.
struct OdbcDiagnostic {
    Text state;
    Text message;
    // The statement ran but the driver added information (success with information), which the
    // operations of this object count as failure.
    bool ranWithInformation = false;
};

class OdbcDatabase {
public:
    OdbcDatabase();
    // Disconnects and frees the handles; statements still held become empty.
    ~OdbcDatabase();
    // Two objects owning the same handles would free them twice: copying is not offered.
    OdbcDatabase(const OdbcDatabase&) = delete;
    OdbcDatabase& operator=(const OdbcDatabase&) = delete;

    OdbcConnectionHandle ConnectionHandle() const;
    // Adopts the handle: the object frees it from now on. A connection held before is closed and released.
    void SetConnectionHandle(OdbcConnectionHandle handle);

    // Connects with a GBK connection string, never prompting; success or success with information is true.
    bool Connect(std::string_view connectionString);
    // Builds a SQL Server connection string and connects; fails cleanly when no such driver is installed.
    bool ConnectSqlServer(std::string_view server, std::string_view database,
                          const std::optional<Text>& user = std::nullopt,
                          const std::optional<Text>& password = std::nullopt);
    // Connects an existing database file through the SQLite driver; a missing file fails (nothing is
    // created). The password and the long form have no meaning for SQLite files and are accepted as given.
    bool ConnectAccess(const std::filesystem::path& file, const std::optional<Text>& password = std::nullopt,
                       std::optional<bool> longForm = std::nullopt);
    // The same, with the way the connection writes: Sync::Normal lets a commit in a file in write-ahead-log
    // mode return without waiting for the disk (a program crash loses nothing committed; a power cut can
    // lose the last commits, never the file's consistency); Sync::DriverDefault is the driver's own setting.
    enum class Sync { DriverDefault, Normal };
    bool ConnectSqliteFile(const std::filesystem::path& file, Sync sync);
    // Disconnects and releases the connection handle; false (nothing changed) when not connected.
    bool Close();

    bool Execute(std::string_view statement, long long* affectedRows = nullptr);
    // Binds up to five binary parameters ("?" markers) in order, stopping at the first one not given.
    bool ExecuteWithParams(std::string_view statement, long long* affectedRows = nullptr,
                           const std::optional<Bytes>& p1 = std::nullopt,
                           const std::optional<Bytes>& p2 = std::nullopt,
                           const std::optional<Bytes>& p3 = std::nullopt,
                           const std::optional<Bytes>& p4 = std::nullopt,
                           const std::optional<Bytes>& p5 = std::nullopt);
    // Binds GBK texts as text parameters (stored as UTF-8), in order; any number of them.
    bool ExecuteWithTexts(std::string_view statement, const std::vector<Text>& texts,
                          long long* affectedRows = nullptr);

    // An executed query, or a prepared statement; empty on failure.
    StatementHandle OpenQuery(std::string_view statement, CursorType cursorType = CursorType::KeysetDriven);
    StatementHandle Prepare(std::string_view statement, CursorType cursorType = CursorType::KeysetDriven);
    // An executed query with GBK texts bound as text parameters, in order; empty on failure (then
    // LastStatementError says why).
    StatementHandle OpenQueryWithTexts(std::string_view statement, const std::vector<Text>& texts,
                                       CursorType cursorType = CursorType::ForwardOnly);
    bool ExecutePrepared(const StatementHandle& statement);
    // The bytes must stay alive and unchanged until the statement has been executed.
    bool BindBytes(const StatementHandle& statement, int parameterNumber, const Bytes& bytes);
    // Frees the statement now; it is empty afterwards. False when it was empty or the driver refused.
    bool FreeStatement(StatementHandle& statement);

    bool FetchNext(const StatementHandle& statement);
    bool FetchPrior(const StatementHandle& statement);
    bool FetchFirst(const StatementHandle& statement);
    bool FetchLast(const StatementHandle& statement);
    bool FetchAbsolute(const StatementHandle& statement, long long row);

    int ColumnIndex(const StatementHandle& statement, std::string_view columnName);
    Text TextByName(const StatementHandle& statement, std::string_view columnName);
    Bytes BytesByName(const StatementHandle& statement, std::string_view columnName);
    int IntByName(const StatementHandle& statement, std::string_view columnName);
    float FloatByName(const StatementHandle& statement, std::string_view columnName);
    double DoubleByName(const StatementHandle& statement, std::string_view columnName);

    // Reads the whole value in pieces; NULL or a failed read gives empty.
    Text TextAt(const StatementHandle& statement, int column);
    Bytes BytesAt(const StatementHandle& statement, int column);
    int IntAt(const StatementHandle& statement, int column);
    float FloatAt(const StatementHandle& statement, int column);
    double DoubleAt(const StatementHandle& statement, int column);

    Text ColumnName(const StatementHandle& statement, int column);
    int ColumnCount(const StatementHandle& statement);
    // The column's ODBC SQL type (SQL_INTEGER ...); 0 when it cannot be read.
    int ColumnType(const StatementHandle& statement, int column);
    long long ColumnSize(const StatementHandle& statement, int column);
    bool ColumnNullable(const StatementHandle& statement, int column);

    // Rows of the table (with an optional condition such as "where ..."); -1 when the query fails.
    int TableRowCount(std::string_view table, std::optional<Text> condition = std::nullopt);

    bool BeginTransaction();
    bool Rollback();
    bool Commit();

    // The login time-out (seconds) of the next connect.
    bool SetConnectTimeout(int seconds);
    // -1 when the attribute cannot be read.
    int ConnectTimeout();

    // The default time limit (seconds, 0 none) of the connection's statements.
    bool SetQueryTimeout(int seconds);
    // True when the driver reports the connection lost (the server went away or ended the session).
    bool ConnectionDead();

    // The first diagnostic of the last Execute, ExecuteWithParams, ExecuteWithTexts or OpenQueryWithTexts
    // that failed; empty after one that succeeded.
    const OdbcDiagnostic& LastStatementError() const { return m_statementError; }
    // The connection's diagnostic records: states and messages appended; the native code of the last one.
    int LastError(Text& states, Text& messages);

    Text BrowseConnect(std::string_view connectionString);
    int ListServers(std::vector<Text>& list);
    int ListDatabases(std::string_view server, std::string_view user, std::string_view password,
                      std::vector<Text>& list);

private:
    struct Handles;  // the environment and connection handles, defined with the ODBC headers
    bool ConnectUtf8(const std::string& connectionString);
    bool ConnectKnownDriver(const std::string& connectionString);
    StatementHandle NewStatement(std::string_view statement, CursorType cursorType, bool execute);

    std::unique_ptr<Handles> m_handles;
    OdbcDiagnostic m_statementError;
};

}  // namespace lanque
