#include "db/database_target.h"

#include <cstdlib>
#include <system_error>

#include "db/database_server.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// The result code of the database operations: 1 done, 0 the statement failed, -1 no database.
int ResultCode(ServerOutcome outcome) {
    switch (outcome) {
        case ServerOutcome::Done:
            return 1;
        case ServerOutcome::Refused:
            return 0;
        case ServerOutcome::Unreachable:
            break;
    }
    return -1;
}

}  // namespace

DatabaseTarget::DatabaseTarget(std::filesystem::path programFolder) : m_folder(std::move(programFolder)) {}

DatabaseTarget::DatabaseTarget(std::filesystem::path programFolder, const Text& connectionString,
                               DatabaseServerOptions options)
    : m_folder(std::move(programFolder)) {
    if (!connectionString.empty()) {
        m_server = std::make_shared<ServerConnections>(connectionString, options);
    }
}

void DatabaseTarget::SetFailureReporter(FailureReporter reporter) {
    if (m_server) {
        m_server->SetFailureReporter(std::move(reporter));
    }
}

int RecordArticleAddress(const DatabaseTarget& target, CriticalSection& databaseLock,
                         std::string_view address) {
    if (!target.OnServer()) {
        return RecordArticleAddress(target.ProgramFolder(), databaseLock, address);
    }
    return ResultCode(
        target.Server()->Execute("insert into \"PageUrl\" (\"Urls\") values (?)", {Text(address)}));
}

int ReleaseArticleAddress(const DatabaseTarget& target, CriticalSection& databaseLock,
                          std::string_view address) {
    if (!target.OnServer()) {
        return ReleaseArticleAddress(target.ProgramFolder(), databaseLock, address);
    }
    // Deleting no row is no release (the driver may report it as done or as "no data").
    long long rows = 0;
    const ServerOutcome outcome =
        target.Server()->Execute("delete from \"PageUrl\" where \"Urls\" = ?", {Text(address)}, &rows);
    return outcome == ServerOutcome::Done && rows < 1 ? 0 : ResultCode(outcome);
}

int StoreArticle(const DatabaseTarget& target, CriticalSection& databaseLock, std::string_view keyword,
                 std::string_view title, std::string_view body, const std::function<bool()>& useSharedFile) {
    if (!target.OnServer()) {
        return StoreArticle(target.ProgramFolder(), databaseLock, keyword, title, body, useSharedFile);
    }
    std::error_code error;
    std::filesystem::create_directories(KeywordFolderPath(target.ProgramFolder(), keyword), error);
    return ResultCode(target.Server()->Execute(
        "insert into \"Content\" "
        "(\"标题\",\"内容\",\"标题En\",\"内容En\",\"PageUrl\",\"已采\",\"已发\",\"关键词\") "
        "values (?,?,'','','','-1','0',?)",
        {Text(title), Text(body), Text(keyword)}));
}

ClearResult ClearArticleAddresses(const DatabaseTarget& target, CriticalSection& databaseLock) {
    if (!target.OnServer()) {
        return ClearArticleAddresses(target.ProgramFolder(), databaseLock);
    }
    switch (target.Server()->Execute("truncate table \"PageUrl\" restart identity", {})) {
        case ServerOutcome::Done:
            return {true, "链接表记录清空_成功"};
        case ServerOutcome::Refused:
            return {false, "链接表记录清空_失败"};
        case ServerOutcome::Unreachable:
            break;
    }
    return {false, "链接表链接失败"};
}

void FoldDatabaseLogs(const DatabaseTarget& target, CriticalSection& databaseLock) {
    if (!target.OnServer()) {
        FoldDatabaseLogs(databaseLock);
    }
}

void CloseDatabaseFiles(const DatabaseTarget& target, CriticalSection& databaseLock) {
    if (!target.OnServer()) {
        CloseDatabaseFiles(databaseLock);
    }
}

Text ChooseDatabaseConnection(const std::optional<Text>& commandLine, const Text& settingsValue) {
    if (commandLine) {
        return *commandLine;
    }
    const char* variable = std::getenv(kDatabaseVariable);
    if (variable != nullptr && *variable != '\0') {
        return Utf8ToGbk(variable);
    }
    return settingsValue;
}

}  // namespace lanque
