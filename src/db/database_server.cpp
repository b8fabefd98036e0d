#include "db/database_server.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

#include "db/database_files.h"
#include "db/fingerprint_index.h"
#include "db/result_export.h"
#include "db/schema_sql.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// Two sessions creating the same table at once may see each other's half-made catalogue entry
// (PostgreSQL answers with a unique violation in its own catalogue, even with "IF NOT EXISTS"). Creators
// therefore take turns under a server-wide advisory lock; where the server has none, the next attempt
// finds the table in place.
constexpr int kCreateAttempts = 3;
constexpr const char* kTakeSchemaTurn = "select pg_advisory_lock(7809644385243973)";
constexpr const char* kEndSchemaTurn = "select pg_advisory_unlock(7809644385243973)";

// The statements of a schema text (UTF-8), split at the ";" that ends a line, as GBK texts.
std::vector<Text> SchemaStatements(const char* schemaSql) {
    std::vector<Text> statements;
    std::string text(schemaSql);
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("--", 0) == 0) {
            continue;
        }
        current += line + "\n";
        if (!line.empty() && line.back() == ';') {
            current.erase(current.size() - 2);  // the ";" and the line end
            statements.push_back(Utf8ToGbk(current));
            current.clear();
        }
    }
    return statements;
}

// A failure that says the connection itself is gone or did not answer in time, as opposed to a
// statement the server refused: a lost link (08…), the server shutting down (57P…), a time-out.
bool ConnectionFailure(OdbcDatabase& db) {
    const Text& state = db.LastStatementError().state;
    return db.ConnectionDead() || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 ||
           state == "57014" || state == "HYT00" || state == "HYT01";
}

// Tables made in the schema turn. The turn is ended here, since the connection may be kept for the next
// operation; on a connection that failed it is not tried (it would wait out another time-out), and a
// session that still holds the turn must be closed, not kept.
struct SchemaCreation {
    bool created = false;
    bool turnHeld = false;
    OdbcDiagnostic failure;  // why the creation failed, kept past the statement that ends the turn
};

SchemaCreation CreateInSchemaTurn(OdbcDatabase& db, const std::vector<Text>& statements) {
    SchemaCreation creation;
    const bool inTurn = db.Execute(kTakeSchemaTurn);
    bool connectionFailed = false;
    for (int attempt = 0; attempt < kCreateAttempts && !creation.created && !connectionFailed; ++attempt) {
        // "IF NOT EXISTS" on a table in place runs with a notice.
        creation.created = std::all_of(statements.begin(), statements.end(), [&db](const Text& statement) {
            return db.Execute(statement) || db.LastStatementError().ranWithInformation;
        });
        if (!creation.created) {
            creation.failure = db.LastStatementError();
            connectionFailed = ConnectionFailure(db);
        }
    }
    creation.turnHeld = inTurn && (connectionFailed || !db.Execute(kEndSchemaTurn));
    return creation;
}

// Texts cross as UTF-8. Without this setting the driver takes the encoding of the locale the environment
// names, announces it to the server and reads the statements in it, which garbles them in a GBK locale.
constexpr const char* kClientEncoding = "ConnSettings={set client_encoding to 'UTF8'}";

Text WithClientEncoding(const Text& connectionString) {
    Text lower = connectionString;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("connsettings") != Text::npos) {
        return connectionString;  // the user's own settings stand
    }
    return connectionString + (connectionString.ends_with(';') ? "" : ";") + kClientEncoding;
}

int Seconds(std::chrono::seconds value) {
    return static_cast<int>(value.count());
}

// An operation's own outcome for what the server made of its statement.
template <typename Outcome>
Outcome Judged(ServerOutcome outcome, Outcome done, Outcome refused, Outcome unreachable) {
    switch (outcome) {
        case ServerOutcome::Done:
            return done;
        case ServerOutcome::Refused:
            return refused;
        case ServerOutcome::Unreachable:
            break;
    }
    return unreachable;
}

}  // namespace

ServerConnections::Lease::Lease(std::shared_ptr<ServerConnections> owner, std::unique_ptr<OdbcDatabase> db)
    : m_owner(std::move(owner)), m_db(std::move(db)) {}

ServerConnections::Lease::~Lease() {
    if (m_owner && m_db) {
        m_owner->GiveBack(std::move(m_db));
    }
}

void ServerConnections::Lease::Drop() {
    m_db.reset();
}

ServerOutcome ServerConnections::Lease::Failed() {
    if (!m_db) {
        return ServerOutcome::Unreachable;
    }
    if (!ConnectionFailure(*m_db)) {
        return ServerOutcome::Refused;
    }
    Text message = m_db->LastStatementError().message;
    m_db.reset();
    if (m_owner) {
        m_owner->Report(message);
    }
    return ServerOutcome::Unreachable;
}

ServerConnections::ServerConnections(const Text& connectionString, DatabaseServerOptions options,
                                     DatabaseFailureReporter reporter)
    : m_connectionString(WithClientEncoding(connectionString)),
      m_options(options),
      m_reporter(std::move(reporter)) {}

void ServerConnections::Report(const Text& driverMessage) {
    if (m_reporter) {
        m_reporter("数据库连接失败: " + driverMessage);
    }
}

void ServerConnections::CloseIdle() {
    std::vector<Idle> idle;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        idle.swap(m_idle);
    }
    // Disconnected here, outside the lock: a lease given back meanwhile does not wait for the server.
}

std::unique_ptr<OdbcDatabase> ServerConnections::Open() {
    auto db = std::make_unique<OdbcDatabase>();
    db->SetConnectTimeout(Seconds(m_options.loginTimeout));
    if (!db->Connect(m_connectionString)) {
        Text states;
        Text messages;
        db->LastError(states, messages);
        Report(messages.empty() ? Text("no answer from the driver") : messages);
        return nullptr;
    }
    db->SetQueryTimeout(Seconds(m_options.statementTimeout));
    bool ready;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        ready = m_tablesReady;
    }
    if (!ready && !CreateTables(*db)) {
        return nullptr;
    }
    return db;
}

bool ServerConnections::CreateTables(OdbcDatabase& db) {
    std::vector<Text> statements = SchemaStatements(ServerPageUrlSchemaSql());
    for (const char* schema : {ServerSpiderResultSchemaSql(), ServerKeywordQueueSchemaSql()}) {
        for (Text& statement : SchemaStatements(schema)) {
            statements.push_back(std::move(statement));
        }
    }
    const SchemaCreation creation = CreateInSchemaTurn(db, statements);
    if (creation.created) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_tablesReady = true;
    }
    if (!creation.created || creation.turnHeld) {
        Report(creation.created ? db.LastStatementError().message : creation.failure.message);
        return false;
    }
    return true;
}

ServerConnections::Lease ServerConnections::Acquire() {
    for (;;) {
        Idle idle;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_idle.empty()) {
                break;
            }
            idle = std::move(m_idle.back());
            m_idle.pop_back();
        }
        // A connection that sat idle may have been closed by the server in the meantime: one round trip
        // finds out before an operation's statement is lost on it.
        if (std::chrono::steady_clock::now() - idle.since < m_options.idleCheck ||
            idle.db->Execute("select 1")) {
            return Lease(shared_from_this(), std::move(idle.db));
        }
    }
    std::unique_ptr<OdbcDatabase> db = Open();
    return db ? Lease(shared_from_this(), std::move(db)) : Lease();
}

void ServerConnections::GiveBack(std::unique_ptr<OdbcDatabase> db) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_idle.push_back({std::move(db), std::chrono::steady_clock::now()});
}

ServerOutcome ServerConnections::Execute(std::string_view statement, const std::vector<Text>& texts,
                                         long long* affectedRows) {
    Lease lease = Acquire();
    if (!lease) {
        return ServerOutcome::Unreachable;
    }
    return lease.Db().ExecuteWithTexts(statement, texts, affectedRows) ? ServerOutcome::Done : lease.Failed();
}

ServerArticleStore::ServerArticleStore(std::filesystem::path programFolder, const Text& connectionString,
                                       DatabaseServerOptions options, DatabaseFailureReporter reporter)
    : m_folder(std::move(programFolder)),
      m_connections(std::make_shared<ServerConnections>(connectionString, options, std::move(reporter))) {}

ServerArticleStore::~ServerArticleStore() {
    Close();
}

RecordOutcome ServerArticleStore::RecordAddress(std::string_view address) {
    return Judged(m_connections->Execute("insert into \"PageUrl\" (\"Urls\") values (?)", {Text(address)}),
                  RecordOutcome::New, RecordOutcome::AlreadySeen, RecordOutcome::Unavailable);
}

ReleaseOutcome ServerArticleStore::ReleaseAddress(std::string_view address) {
    long long rows = 0;
    const ServerOutcome outcome =
        m_connections->Execute("delete from \"PageUrl\" where \"Urls\" = ?", {Text(address)}, &rows);
    // Deleting no row is no release (the driver may report it as done or as "no data").
    return Judged(outcome, rows < 1 ? ReleaseOutcome::NotHeld : ReleaseOutcome::Released,
                  ReleaseOutcome::NotHeld, ReleaseOutcome::Unavailable);
}

StoreOutcome ServerArticleStore::StoreArticle(std::string_view keyword, std::string_view title,
                                              std::string_view body, const SharedFileChoice&,
                                              std::string_view pageUrl) {
    std::error_code error;
    std::filesystem::create_directories(KeywordFolderPath(m_folder, keyword), error);
    return Judged(m_connections->Execute(
                      "insert into \"Content\" "
                      "(\"标题\",\"内容\",\"标题En\",\"内容En\",\"PageUrl\",\"已采\",\"已发\",\"关键词\") "
                      "values (?,?,'','',?,'-1','0',?)",
                      {Text(title), Text(body), Text(pageUrl), Text(keyword)}),
                  StoreOutcome::Stored, StoreOutcome::Refused, StoreOutcome::Unavailable);
}

bool ServerArticleStore::MakeFingerprintTables(ServerConnections::Lease& lease) {
    if (m_fingerprintTables) {
        return true;
    }
    const SchemaCreation creation =
        CreateInSchemaTurn(lease.Db(), SchemaStatements(ServerFingerprintSchemaSql()));
    if (creation.created) {
        m_fingerprintTables = true;
    }
    if (creation.created && !creation.turnHeld) {
        return true;
    }
    lease.Failed();  // a lost connection is reported and closed; a live one goes back without the turn
    if (creation.turnHeld) {
        lease.Drop();
    }
    return false;
}

FingerprintOutcome ServerArticleStore::RecordFingerprint(const BodyFingerprintRecord& record) {
    ServerConnections::Lease lease = m_connections->Acquire();
    if (!lease) {
        return {};
    }
    if (!MakeFingerprintTables(lease)) {
        return {};
    }
    const FingerprintOutcome outcome = RecordFingerprintOn(lease.Db(), record);
    if (outcome.kind == FingerprintOutcome::Kind::Unavailable) {
        lease.Failed();
    }
    return outcome;
}

void ServerArticleStore::ForgetFingerprint(std::string_view address) {
    if (ServerConnections::Lease lease = m_connections->Acquire(); lease && MakeFingerprintTables(lease)) {
        ForgetFingerprintOn(lease.Db(), address);
    }
}

ClearOutcome ServerArticleStore::ClearAddresses() {
    return Judged(m_connections->Execute("truncate table \"PageUrl\" restart identity", {}),
                  ClearOutcome::Cleared, ClearOutcome::Failed, ClearOutcome::Unavailable);
}

bool ServerArticleStore::DeleteDatabaseFolder() {
    return RemoveDatabaseFolder(m_folder);
}

void ServerArticleStore::FoldLogs() {}

void ServerArticleStore::Close() {
    m_connections->CloseIdle();
}

ExportResult ServerArticleStore::ExportResults(const ResultSelection& selection,
                                               const std::function<bool(const ResultRow&)>& write,
                                               const std::function<bool()>& flush) {
    return ExportServerResults(*m_connections, selection, write, flush);
}

}  // namespace lanque
