#include "db/odbc_database.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

static_assert(std::is_same_v<OdbcConnectionHandle, SQLHDBC>, "the header names SQLHDBC without <sql.h>");
static_assert(static_cast<int>(CursorType::ForwardOnly) == SQL_CURSOR_FORWARD_ONLY &&
              static_cast<int>(CursorType::KeysetDriven) == SQL_CURSOR_KEYSET_DRIVEN &&
              static_cast<int>(CursorType::Dynamic) == SQL_CURSOR_DYNAMIC &&
              static_cast<int>(CursorType::Static) == SQL_CURSOR_STATIC);

namespace {

// Owns one ODBC handle of the given type and frees it once; copy deleted, move hands it over.
template <SQLSMALLINT kType>
class OdbcHandle {
public:
    OdbcHandle() = default;
    explicit OdbcHandle(SQLHANDLE handle) : m_handle(handle) {}
    ~OdbcHandle() { Reset(); }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    OdbcHandle(OdbcHandle&& other) noexcept : m_handle(other.Release()) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = other.Release();
        }
        return *this;
    }

    SQLHANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    SQLHANDLE Release() { return std::exchange(m_handle, static_cast<SQLHANDLE>(SQL_NULL_HANDLE)); }

    // Frees the handle; false (and the handle kept) when the driver refuses, as for a connected SQLHDBC.
    bool Reset() {
        if (m_handle == SQL_NULL_HANDLE) {
            return true;
        }
        if (!SQL_SUCCEEDED(SQLFreeHandle(kType, m_handle))) {
            return false;
        }
        m_handle = SQL_NULL_HANDLE;
        return true;
    }

    // Allocates a fresh handle of kType on the parent; false when that fails.
    bool Allocate(SQLHANDLE parent) {
        Reset();
        SQLHANDLE handle = SQL_NULL_HANDLE;
        if (!SQL_SUCCEEDED(SQLAllocHandle(kType, parent, &handle))) {
            return false;
        }
        m_handle = handle;
        return true;
    }

private:
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

using EnvironmentHandle = OdbcHandle<SQL_HANDLE_ENV>;
using ConnectionHandleHolder = OdbcHandle<SQL_HANDLE_DBC>;
using StatementHandleHolder = OdbcHandle<SQL_HANDLE_STMT>;

// The statements a connection has handed out and that are not freed yet. Each statement holds a weak
// reference to its connection's set: once the connection has ended its statements, the reference has
// expired and the statement is empty.
using OpenStatements = std::set<SQLHSTMT>;

}  // namespace

struct StatementHandle::State {
    StatementHandleHolder handle;
    std::weak_ptr<OpenStatements> connection;
    // Length indicators of BindBytes parameters: ODBC reads them at execution, so they live here.
    std::map<int, SQLLEN> boundLengths;

    ~State() { Free(); }

    SQLHSTMT Live() const { return connection.expired() ? SQL_NULL_HANDLE : handle.Get(); }

    // False when the connection already ended the statement or the driver refuses to free it.
    bool Free() {
        const std::shared_ptr<OpenStatements> open = connection.lock();
        if (!open) {
            handle.Release();  // freed by its connection
            return false;
        }
        const SQLHSTMT raw = handle.Get();
        if (!handle.Reset()) {
            return false;
        }
        open->erase(raw);
        return true;
    }
};

StatementHandle::StatementHandle() noexcept = default;
StatementHandle::StatementHandle(std::nullptr_t) noexcept {}
StatementHandle::StatementHandle(std::unique_ptr<State> state) noexcept : m_state(std::move(state)) {}
StatementHandle::~StatementHandle() = default;
StatementHandle::StatementHandle(StatementHandle&& other) noexcept = default;
StatementHandle& StatementHandle::operator=(StatementHandle&& other) noexcept = default;

void* StatementHandle::Raw() const {
    return m_state ? m_state->Live() : SQL_NULL_HANDLE;
}

StatementHandle::operator bool() const {
    return Raw() != SQL_NULL_HANDLE;
}

struct OdbcDatabase::Handles {
    EnvironmentHandle environment;
    ConnectionHandleHolder connection;
    std::shared_ptr<OpenStatements> statements = std::make_shared<OpenStatements>();

    bool EnsureConnection() { return connection || (environment && connection.Allocate(environment.Get())); }

    // A connection attribute counted in seconds; the connection handle is allocated when absent.
    bool SetSeconds(SQLINTEGER attribute, int seconds) {
        return seconds >= 0 && EnsureConnection() &&
               SQLSetConnectAttr(connection.Get(), attribute,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)),
                                 0) == SQL_SUCCESS;
    }

    // After a disconnect, which freed the statements with the connection: their holders see them empty.
    void ForgetStatements() { statements = std::make_shared<OpenStatements>(); }

    // Frees the statements still held; their holders see them empty.
    void FreeStatements() {
        for (SQLHSTMT statement : *statements) {
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
        }
        ForgetStatements();
    }
};

namespace {

// The drivers the program connects through, by their registered names, and their libraries for systems
// where they are not registered (the driver manager then takes the library's path as the driver's name).
struct KnownDriver {
    std::string_view name;  // compared without regard to letter case
    std::string_view library;
};
constexpr KnownDriver kKnownDrivers[] = {
    {"SQLite3", "libsqlite3odbc.so"},
    {"PostgreSQL Unicode", "psqlodbcw.so"},
    {"PostgreSQL", "psqlodbcw.so"},
    {"PostgreSQL ANSI", "psqlodbca.so"},
};
constexpr std::string_view kDriverFolders[] = {
    "/usr/lib/x86_64-linux-gnu/odbc/",
    "/usr/lib/aarch64-linux-gnu/odbc/",
    "/usr/lib/odbc/",
    "/usr/local/lib/",
};
constexpr const char* kSqliteDriverName = "SQLite3";

// How long a statement waits for a database file another connection or process holds locked, in
// milliseconds. The driver's own default is 100 s, long enough to look like a hung worker; past this wait
// the statement fails and the caller counts a failure.
constexpr int kBusyWaitMilliseconds = 5000;

constexpr SQLLEN kFirstTextPiece = 255;
constexpr SQLLEN kFirstBytesPiece = 10240;
constexpr SQLSMALLINT kBrowseBufferLength = 2048;

SQLCHAR* Chars(std::string& text) {
    return reinterpret_cast<SQLCHAR*>(text.data());
}

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS;
}

// The connection-string form of a database path. The driver's parser ends a value at ";" and knows no
// quoting, so such a path goes as a file: URI with the special characters percent-encoded.
std::string DatabaseValue(const std::string& path) {
    if (path.find_first_of(";{}") == std::string::npos && !path.empty() && path.front() != ' ' &&
        path.back() != ' ') {
        return path;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~' || c >= 0x80;
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// True when the driver manager could not find or load the named driver (as opposed to the driver
// refusing the connection).
bool DriverMissing(SQLHDBC connection) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1; SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, connection, record, state,
                                                             &native, message, sizeof message, &length));
         ++record) {
        std::string s(reinterpret_cast<char*>(state));
        std::string m(reinterpret_cast<char*>(message));
        if (s == "IM002" || s == "IM003" || m.find("Can't open lib") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Where the value of the DRIVER attribute sits in a connection string (braces included); npos when the
// string names no driver. Attributes are split at ";" outside braces.
std::pair<std::size_t, std::size_t> DriverValue(const std::string& connection) {
    std::size_t start = 0;
    while (start < connection.size()) {
        std::size_t end = start;
        bool braced = false;
        while (end < connection.size() && (braced || connection[end] != ';')) {
            braced = connection[end] == '{' ? true : connection[end] == '}' ? false : braced;
            ++end;
        }
        std::size_t equals = connection.find('=', start);
        if (equals < end &&
            SameLetters(Trim(std::string_view(connection).substr(start, equals - start)), "DRIVER")) {
            return {equals + 1, end};
        }
        start = end + 1;
    }
    return {std::string::npos, std::string::npos};
}

// The library paths of the driver a connection string names, when it is one of the known drivers.
std::vector<std::string> DriverLibraries(const std::string& connection) {
    auto [begin, end] = DriverValue(connection);
    if (begin == std::string::npos) {
        return {};
    }
    std::string name = Trim(std::string_view(connection).substr(begin, end - begin));
    if (name.size() >= 2 && name.front() == '{' && name.back() == '}') {
        name = Trim(std::string_view(name).substr(1, name.size() - 2));
    }
    std::vector<std::string> libraries;
    for (const KnownDriver& driver : kKnownDrivers) {
        if (SameLetters(driver.name, name)) {
            for (std::string_view folder : kDriverFolders) {
                libraries.push_back(std::string(folder) + std::string(driver.library));
            }
        }
    }
    return libraries;
}

// The driver manager loads the driver (and the driver its setup library) at every connect and unloads
// them at every disconnect when no other connection uses them; holding one reference of our own keeps
// them resident between connections, which the open-per-operation pattern of the program needs.
void KeepDriverLoaded(const std::vector<std::string>& libraries) {
    static std::mutex mutex;
    static std::vector<std::string> loaded;
    std::lock_guard<std::mutex> hold(mutex);
    if (libraries.empty() || std::find(loaded.begin(), loaded.end(), libraries.front()) != loaded.end()) {
        return;
    }
    loaded.push_back(libraries.front());
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
    for (const std::string& library : libraries) {
        if (dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr) {
            return;
        }
    }
}

// The value between "={" and "}" split at ",", as the browse-connect result lists choices.
int ChoiceList(const Text& result, std::vector<Text>& list) {
    list = GbkSplit(TextBetween(result, "={", "}"), ",");
    return static_cast<int>(list.size());
}

// The first diagnostic record of a handle.
OdbcDiagnostic FirstDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        return {};
    }
    return {reinterpret_cast<const char*>(state), Utf8ToGbk(reinterpret_cast<const char*>(message)), false};
}

// Reports the rows an executed statement touched (when asked) and whether it succeeded; keeps a failure's
// diagnostics in error.
bool Finished(SQLHSTMT statement, SQLRETURN rc, long long* affectedRows, OdbcDiagnostic& error) {
    if (affectedRows) {
        SQLLEN rows = -1;
        SQLRowCount(statement, &rows);
        *affectedRows = rows;
    }
    error = Succeeded(rc) ? OdbcDiagnostic{} : FirstDiagnostic(SQL_HANDLE_STMT, statement);
    error.ranWithInformation = rc == SQL_SUCCESS_WITH_INFO;
    return Succeeded(rc);
}

// Prepares a GBK statement, which crosses the ODBC boundary as UTF-8.
bool PrepareGbk(SQLHSTMT statement, std::string_view gbk, OdbcDiagnostic& error) {
    std::string text = GbkToUtf8(gbk);
    return Finished(statement, SQLPrepare(statement, Chars(text), static_cast<SQLINTEGER>(text.size())),
                    nullptr, error);
}

// Binds one input parameter; the value and the length indicator must outlive the execution.
bool BindParameter(SQLHSTMT statement, int number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                   const std::string& value, SQLLEN& length) {
    if (!statement || number < 1) {
        return false;
    }
    length = static_cast<SQLLEN>(value.size());
    // The driver only reads the buffer; ODBC's signature is not const.
    SQLPOINTER buffer = const_cast<char*>(value.data());
    SQLULEN columnSize = value.empty() ? 1 : value.size();
    return Succeeded(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, cType,
                                      sqlType, columnSize, 0, buffer, length, &length));
}

// Ends the transaction and returns the connection to committing each statement.
bool EndTransaction(SQLHDBC connection, SQLSMALLINT completion) {
    bool ended = Succeeded(SQLEndTran(SQL_HANDLE_DBC, connection, completion));
    SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return ended;
}

}  // namespace

OdbcDatabase::OdbcDatabase() : m_handles(std::make_unique<Handles>()) {
    if (m_handles->environment.Allocate(SQL_NULL_HANDLE)) {
        SQLSetEnvAttr(m_handles->environment.Get(), SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
}

OdbcDatabase::~OdbcDatabase() {
    // A driver may refuse to disconnect while statements are open, so the ones still held go first.
    m_handles->FreeStatements();
    Close();
    // A handle that was allocated but never connected is still ours to free.
    m_handles->connection.Reset();
}

OdbcConnectionHandle OdbcDatabase::ConnectionHandle() const {
    return m_handles->connection.Get();
}

void OdbcDatabase::SetConnectionHandle(OdbcConnectionHandle handle) {
    if (handle == m_handles->connection.Get()) {
        return;
    }
    m_handles->FreeStatements();
    Close();
    m_handles->connection.Reset();
    m_handles->connection = ConnectionHandleHolder(handle);
}

bool OdbcDatabase::ConnectUtf8(const std::string& connectionString) {
    if (!m_handles->EnsureConnection()) {
        return false;
    }
    std::string in = connectionString;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc =
        SQLDriverConnect(m_handles->connection.Get(), nullptr, Chars(in), static_cast<SQLSMALLINT>(in.size()),
                         out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    return SQL_SUCCEEDED(rc);
}

// A known driver that is not registered is reached through its library instead.
bool OdbcDatabase::ConnectKnownDriver(const std::string& connectionString) {
    const std::vector<std::string> libraries = DriverLibraries(connectionString);
    KeepDriverLoaded(libraries);
    if (ConnectUtf8(connectionString)) {
        return true;
    }
    if (libraries.empty() || !m_handles->connection || !DriverMissing(m_handles->connection.Get())) {
        return false;
    }
    auto [begin, end] = DriverValue(connectionString);
    for (const std::string& library : libraries) {
        std::error_code error;
        if (std::filesystem::exists(library, error) &&
            ConnectUtf8(std::string(connectionString).replace(begin, end - begin, library))) {
            return true;
        }
    }
    return false;
}

bool OdbcDatabase::Connect(std::string_view connectionString) {
    return ConnectKnownDriver(GbkToUtf8(connectionString));
}

bool OdbcDatabase::ConnectSqlServer(std::string_view server, std::string_view database,
                                    const std::optional<Text>& user, const std::optional<Text>& password) {
    Text text;
    if (user || password) {
        text = "driver={sql server};server=" + Text(server) + ";database=" + Text(database) +
               ";uid=" + user.value_or("") + ";pwd=" + password.value_or("");
    } else {
        text = "Driver=SQL Server;Server=" + Text(server) + ";Database=" + Text(database) +
               ";Trusted_Connection=Yes;Connect Timeout=90";
    }
    return Connect(text);
}

bool OdbcDatabase::ConnectAccess(const std::filesystem::path& file, const std::optional<Text>&,
                                 std::optional<bool>) {
    return ConnectSqliteFile(file, Sync::DriverDefault);
}

bool OdbcDatabase::ConnectSqliteFile(const std::filesystem::path& file, Sync sync) {
    // NoCreat: a missing file fails instead of being created empty.
    return ConnectKnownDriver(std::string("DRIVER=") + kSqliteDriverName +
                              ";Database=" + DatabaseValue(file.string()) +
                              ";NoCreat=1;Timeout=" + std::to_string(kBusyWaitMilliseconds) +
                              (sync == Sync::Normal ? ";SyncPragma=NORMAL;" : ";"));
}

bool OdbcDatabase::Close() {
    if (!m_handles->connection || !Succeeded(SQLDisconnect(m_handles->connection.Get()))) {
        return false;
    }
    m_handles->ForgetStatements();
    m_handles->connection.Reset();
    return true;
}

bool OdbcDatabase::Execute(std::string_view statement, long long* affectedRows) {
    StatementHandleHolder holder;
    if (!m_handles->connection || !holder.Allocate(m_handles->connection.Get())) {
        return false;
    }
    std::string text = GbkToUtf8(statement);
    SQLRETURN rc = SQLExecDirect(holder.Get(), Chars(text), static_cast<SQLINTEGER>(text.size()));
    return Finished(holder.Get(), rc, affectedRows, m_statementError);
}

bool OdbcDatabase::ExecuteWithParams(std::string_view statement, long long* affectedRows,
                                     const std::optional<Bytes>& p1, const std::optional<Bytes>& p2,
                                     const std::optional<Bytes>& p3, const std::optional<Bytes>& p4,
                                     const std::optional<Bytes>& p5) {
    StatementHandleHolder holder;
    if (!m_handles->connection || !holder.Allocate(m_handles->connection.Get())) {
        return false;
    }
    if (!PrepareGbk(holder.Get(), statement, m_statementError)) {
        return false;
    }
    const std::optional<Bytes>* params[] = {&p1, &p2, &p3, &p4, &p5};
    SQLLEN lengths[5] = {};
    for (int i = 0; i < 5 && params[i]->has_value(); ++i) {
        if (!BindParameter(holder.Get(), i + 1, SQL_C_BINARY, SQL_LONGVARBINARY, **params[i], lengths[i])) {
            return false;
        }
    }
    SQLRETURN rc = SQLExecute(holder.Get());
    return Finished(holder.Get(), rc, affectedRows, m_statementError);
}

bool OdbcDatabase::ExecuteWithTexts(std::string_view statement, const std::vector<Text>& texts,
                                    long long* affectedRows) {
    StatementHandleHolder holder;
    if (!m_handles->connection || !holder.Allocate(m_handles->connection.Get())) {
        return false;
    }
    if (!PrepareGbk(holder.Get(), statement, m_statementError)) {
        return false;
    }
    std::vector<std::string> values;
    values.reserve(texts.size());
    std::vector<SQLLEN> lengths(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        values.push_back(GbkToUtf8(texts[i]));
        if (!BindParameter(holder.Get(), static_cast<int>(i + 1), SQL_C_CHAR, SQL_LONGVARCHAR, values.back(),
                           lengths[i])) {
            return false;
        }
    }
    SQLRETURN rc = SQLExecute(holder.Get());
    return Finished(holder.Get(), rc, affectedRows, m_statementError);
}

StatementHandle OdbcDatabase::NewStatement(std::string_view statement, CursorType cursorType, bool execute) {
    auto state = std::make_unique<StatementHandle::State>();
    if (!m_handles->connection || !state->handle.Allocate(m_handles->connection.Get())) {
        return nullptr;
    }
    const SQLHSTMT handle = state->handle.Get();
    m_handles->statements->insert(handle);
    state->connection = m_handles->statements;
    // A driver that lacks the cursor type substitutes its nearest one and says so; that is not a failure.
    SQLRETURN rc = SQLSetStmtAttr(handle, SQL_ATTR_CURSOR_TYPE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(cursorType)), 0);
    if (!SQL_SUCCEEDED(rc)) {
        return nullptr;
    }
    std::string text = GbkToUtf8(statement);
    rc = execute ? SQLExecDirect(handle, Chars(text), static_cast<SQLINTEGER>(text.size()))
                 : SQLPrepare(handle, Chars(text), static_cast<SQLINTEGER>(text.size()));
    if (!Succeeded(rc)) {
        return nullptr;
    }
    return StatementHandle(std::move(state));
}

StatementHandle OdbcDatabase::OpenQuery(std::string_view statement, CursorType cursorType) {
    return NewStatement(statement, cursorType, true);
}

StatementHandle OdbcDatabase::Prepare(std::string_view statement, CursorType cursorType) {
    return NewStatement(statement, cursorType, false);
}

StatementHandle OdbcDatabase::OpenQueryWithTexts(std::string_view statement, const std::vector<Text>& texts,
                                                 CursorType cursorType) {
    StatementHandle query = NewStatement(statement, cursorType, false);
    if (!query) {
        m_statementError = {"HY000", "the statement could not be prepared", false};
        return nullptr;
    }
    const SQLHSTMT handle = static_cast<SQLHSTMT>(query.Raw());
    // The driver reads the bound values during the execution only.
    std::vector<std::string> values;
    values.reserve(texts.size());
    std::vector<SQLLEN> lengths(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        values.push_back(GbkToUtf8(texts[i]));
        if (!BindParameter(handle, static_cast<int>(i + 1), SQL_C_CHAR, SQL_LONGVARCHAR, values.back(),
                           lengths[i])) {
            return nullptr;
        }
    }
    return Finished(handle, SQLExecute(handle), nullptr, m_statementError) ? std::move(query) : nullptr;
}

bool OdbcDatabase::ExecutePrepared(const StatementHandle& statement) {
    const SQLHSTMT handle = statement.Raw();
    return handle && Succeeded(SQLExecute(handle));
}

bool OdbcDatabase::BindBytes(const StatementHandle& statement, int parameterNumber, const Bytes& bytes) {
    const SQLHSTMT handle = statement.Raw();
    if (!handle || parameterNumber < 1) {
        return false;
    }
    SQLLEN& length = statement.m_state->boundLengths[parameterNumber];
    return BindParameter(handle, parameterNumber, SQL_C_BINARY, SQL_LONGVARBINARY, bytes, length);
}

bool OdbcDatabase::FreeStatement(StatementHandle& statement) {
    const bool freed = statement.m_state && statement.m_state->Free();
    statement = nullptr;
    return freed;
}

namespace {

bool Fetch(SQLHSTMT statement, SQLSMALLINT direction, SQLLEN offset) {
    return statement && Succeeded(SQLFetchScroll(statement, direction, offset));
}

// Reads a column in pieces: the first of firstPiece bytes, then as much as the driver says remains.
// Character data comes with a terminating zero in each piece, which is not part of the value.
std::optional<Bytes> ReadPieces(SQLHSTMT statement, int column, SQLSMALLINT cType, SQLLEN firstPiece) {
    if (!statement || column < 0) {
        return std::nullopt;
    }
    const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
    Bytes result;
    std::string buffer(static_cast<std::size_t>(firstPiece), '\0');
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(statement, static_cast<SQLUSMALLINT>(column + 1), cType, buffer.data(),
                                  static_cast<SQLLEN>(buffer.size()), &indicator);
        if (rc == SQL_NO_DATA) {
            return result;
        }
        if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        const SQLLEN room = static_cast<SQLLEN>(buffer.size()) - terminator;
        const bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
        const SQLLEN got = more ? room : indicator;
        result.append(buffer.data(), static_cast<std::size_t>(got < 0 ? 0 : got));
        if (!more) {
            return result;
        }
        SQLLEN remaining = indicator == SQL_NO_TOTAL ? firstPiece : indicator - room;
        buffer.assign(static_cast<std::size_t>(remaining + terminator), '\0');
    }
}

template <typename Number>
Number ReadNumber(SQLHSTMT statement, int column, SQLSMALLINT cType) {
    Number value{};
    SQLLEN indicator = 0;
    if (!statement || column < 0 ||
        !SQL_SUCCEEDED(SQLGetData(statement, static_cast<SQLUSMALLINT>(column + 1), cType, &value,
                                  sizeof value, &indicator)) ||
        indicator == SQL_NULL_DATA) {
        return Number{};
    }
    return value;
}

// A numeric attribute of a result column; nullopt when it cannot be read.
std::optional<SQLLEN> ColumnAttribute(SQLHSTMT statement, int column, SQLUSMALLINT field) {
    SQLLEN value = 0;
    if (!statement || column < 0 ||
        !Succeeded(SQLColAttribute(statement, static_cast<SQLUSMALLINT>(column + 1), field, nullptr, 0,
                                   nullptr, &value))) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool OdbcDatabase::FetchNext(const StatementHandle& statement) {
    return Fetch(statement.Raw(), SQL_FETCH_NEXT, 0);
}
bool OdbcDatabase::FetchPrior(const StatementHandle& statement) {
    return Fetch(statement.Raw(), SQL_FETCH_PRIOR, 0);
}
bool OdbcDatabase::FetchFirst(const StatementHandle& statement) {
    return Fetch(statement.Raw(), SQL_FETCH_FIRST, 0);
}
bool OdbcDatabase::FetchLast(const StatementHandle& statement) {
    return Fetch(statement.Raw(), SQL_FETCH_LAST, 0);
}
bool OdbcDatabase::FetchAbsolute(const StatementHandle& statement, long long row) {
    return Fetch(statement.Raw(), SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(row));
}

int OdbcDatabase::ColumnIndex(const StatementHandle& statement, std::string_view columnName) {
    int count = ColumnCount(statement);
    for (int i = 0; i < count; ++i) {
        if (ColumnName(statement, i) == columnName) {
            return i;
        }
    }
    return -1;
}

Text OdbcDatabase::TextByName(const StatementHandle& statement, std::string_view columnName) {
    int index = ColumnIndex(statement, columnName);
    return index < 0 ? Text() : TextAt(statement, index);
}

Bytes OdbcDatabase::BytesByName(const StatementHandle& statement, std::string_view columnName) {
    int index = ColumnIndex(statement, columnName);
    return index < 0 ? Bytes() : BytesAt(statement, index);
}

int OdbcDatabase::IntByName(const StatementHandle& statement, std::string_view columnName) {
    int index = ColumnIndex(statement, columnName);
    return index < 0 ? 0 : IntAt(statement, index);
}

float OdbcDatabase::FloatByName(const StatementHandle& statement, std::string_view columnName) {
    int index = ColumnIndex(statement, columnName);
    return index < 0 ? 0.0f : FloatAt(statement, index);
}

double OdbcDatabase::DoubleByName(const StatementHandle& statement, std::string_view columnName) {
    int index = ColumnIndex(statement, columnName);
    return index < 0 ? 0.0 : DoubleAt(statement, index);
}

Text OdbcDatabase::TextAt(const StatementHandle& statement, int column) {
    // The pieces are joined before converting, so a character split between two pieces stays whole.
    std::optional<Bytes> utf8 = ReadPieces(statement.Raw(), column, SQL_C_CHAR, kFirstTextPiece);
    return utf8 ? Utf8ToGbk(*utf8) : Text();
}

Bytes OdbcDatabase::BytesAt(const StatementHandle& statement, int column) {
    return ReadPieces(statement.Raw(), column, SQL_C_BINARY, kFirstBytesPiece).value_or(Bytes());
}

int OdbcDatabase::IntAt(const StatementHandle& statement, int column) {
    return ReadNumber<SQLINTEGER>(statement.Raw(), column, SQL_C_SLONG);
}

float OdbcDatabase::FloatAt(const StatementHandle& statement, int column) {
    return ReadNumber<SQLREAL>(statement.Raw(), column, SQL_C_FLOAT);
}

double OdbcDatabase::DoubleAt(const StatementHandle& statement, int column) {
    return ReadNumber<SQLDOUBLE>(statement.Raw(), column, SQL_C_DOUBLE);
}

Text OdbcDatabase::ColumnName(const StatementHandle& statement, int column) {
    const SQLHSTMT handle = statement.Raw();
    if (!handle || column < 0) {
        return Text();
    }
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLColAttribute(handle, static_cast<SQLUSMALLINT>(column + 1), SQL_DESC_NAME, name,
                                   sizeof name, &length, nullptr))) {
        return Text();
    }
    return Utf8ToGbk(reinterpret_cast<const char*>(name));
}

int OdbcDatabase::ColumnCount(const StatementHandle& statement) {
    const SQLHSTMT handle = statement.Raw();
    SQLSMALLINT count = 0;
    if (!handle || !Succeeded(SQLNumResultCols(handle, &count))) {
        return 0;
    }
    return count;
}

int OdbcDatabase::ColumnType(const StatementHandle& statement, int column) {
    return static_cast<int>(ColumnAttribute(statement.Raw(), column, SQL_DESC_CONCISE_TYPE).value_or(0));
}

long long OdbcDatabase::ColumnSize(const StatementHandle& statement, int column) {
    return ColumnAttribute(statement.Raw(), column, SQL_DESC_LENGTH).value_or(0);
}

bool OdbcDatabase::ColumnNullable(const StatementHandle& statement, int column) {
    return ColumnAttribute(statement.Raw(), column, SQL_DESC_NULLABLE) == SQL_NULLABLE;
}

int OdbcDatabase::TableRowCount(std::string_view table, std::optional<Text> condition) {
    Text text = "select count(1) from " + Text(table) + " ";
    if (condition) {
        text += *condition;
    }
    StatementHandle statement = OpenQuery(text, CursorType::ForwardOnly);
    if (!statement) {
        return -1;
    }
    return FetchNext(statement) ? IntAt(statement, 0) : -1;
}

bool OdbcDatabase::BeginTransaction() {
    return m_handles->connection &&
           Succeeded(SQLSetConnectAttr(m_handles->connection.Get(), SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
}

bool OdbcDatabase::Rollback() {
    return m_handles->connection && EndTransaction(m_handles->connection.Get(), SQL_ROLLBACK);
}
bool OdbcDatabase::Commit() {
    return m_handles->connection && EndTransaction(m_handles->connection.Get(), SQL_COMMIT);
}

bool OdbcDatabase::SetQueryTimeout(int seconds) {
    return m_handles->SetSeconds(SQL_ATTR_QUERY_TIMEOUT, seconds);
}

bool OdbcDatabase::ConnectionDead() {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return m_handles->connection &&
           SQL_SUCCEEDED(
               SQLGetConnectAttr(m_handles->connection.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

bool OdbcDatabase::SetConnectTimeout(int seconds) {
    return m_handles->SetSeconds(SQL_ATTR_LOGIN_TIMEOUT, seconds);
}

int OdbcDatabase::ConnectTimeout() {
    SQLUINTEGER seconds = 0;
    if (!m_handles->EnsureConnection() ||
        !Succeeded(
            SQLGetConnectAttr(m_handles->connection.Get(), SQL_ATTR_LOGIN_TIMEOUT, &seconds, 0, nullptr))) {
        return -1;
    }
    return static_cast<int>(seconds);
}

int OdbcDatabase::LastError(Text& states, Text& messages) {
    int native = 0;
    if (!m_handles->connection) {
        return 0;
    }
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER code = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, m_handles->connection.Get(), record, state, &code,
                                         message, sizeof message, &length))) {
            return native;
        }
        states += reinterpret_cast<const char*>(state);
        messages += Utf8ToGbk(reinterpret_cast<const char*>(message));
        native = code;
    }
}

Text OdbcDatabase::BrowseConnect(std::string_view connectionString) {
    if (!m_handles->EnsureConnection()) {
        return Text();
    }
    std::string in = GbkToUtf8(connectionString);
    SQLCHAR out[kBrowseBufferLength] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLBrowseConnect(m_handles->connection.Get(), Chars(in),
                                    static_cast<SQLSMALLINT>(in.size()), out, kBrowseBufferLength, &length);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NEED_DATA) {
        return Text();
    }
    std::string result(reinterpret_cast<const char*>(out));
    std::size_t first = result.find_first_not_of(' ');
    std::size_t last = result.find_last_not_of(' ');
    return first == std::string::npos ? Text() : Utf8ToGbk(result.substr(first, last - first + 1));
}

int OdbcDatabase::ListServers(std::vector<Text>& list) {
    Text result = BrowseConnect("Driver={SQL Server}");
    if (GbkFind(result, "SERVER:") == kNoPos) {
        list.clear();
        return 0;
    }
    return ChoiceList(result, list);
}

int OdbcDatabase::ListDatabases(std::string_view server, std::string_view user, std::string_view password,
                                std::vector<Text>& list) {
    Text result = BrowseConnect("Driver={SQL Server};SERVER=" + Text(server) + ";UID=" + Text(user) +
                                ";PWD=" + Text(password));
    if (GbkFind(result, "DATABASE") == kNoPos) {
        list.clear();
        return 0;
    }
    return ChoiceList(result, list);
}

}  // namespace lanque
