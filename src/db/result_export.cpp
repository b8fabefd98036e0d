#include "db/result_export.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "db/database_files.h"
#include "db/database_server.h"
#include "db/odbc_database.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// Rows are read a page at a time, after the last Id of the page before, so that a table of any size
// needs the memory of one page; the marks of a page go in statements of this many Ids.
constexpr int kPageRows = 500;
constexpr std::size_t kMarkBatch = 100;

// One result table: its connection, where it keeps the keyword, and how its transaction is held.
struct Table {
    OdbcDatabase& db;
    bool server;       // the server's table, with its keyword column, or a result file
    Text fileKeyword;  // a file's keyword (empty for the shared file)
};

Text PageStatement(const Table& table, const ResultSelection& selection) {
    Text statement = "select \"Id\", \"标题\", \"内容\", \"PageUrl\"";
    statement += table.server ? ", \"关键词\"" : "";
    statement += " from \"Content\" where \"Id\" > cast(? as bigint)";
    if (!selection.includePublished) {
        statement += " and coalesce(\"已发\", '') <> '-1'";
    }
    if (table.server && selection.keyword) {
        statement += " and \"关键词\" = ?";
    }
    statement += " order by \"Id\" limit " + std::to_string(kPageRows);
    // The server locks the rows it hands out, so that a second export at the same time waits and then
    // skips the rows this one marked.
    statement += table.server && selection.markPublished ? " for update" : "";
    return statement;
}

bool MarkPublished(OdbcDatabase& db, const std::vector<Text>& ids) {
    for (std::size_t start = 0; start < ids.size(); start += kMarkBatch) {
        const std::size_t count = std::min(kMarkBatch, ids.size() - start);
        Text statement = "update \"Content\" set \"已发\" = '-1' where \"Id\" in (";
        for (std::size_t i = 0; i < count; ++i) {
            statement += i == 0 ? "cast(? as bigint)" : ", cast(? as bigint)";
        }
        statement += ")";
        if (!db.ExecuteWithTexts(statement,
                                 std::vector<Text>(ids.begin() + start, ids.begin() + start + count))) {
            return false;
        }
    }
    return true;
}

Text StatementError(OdbcDatabase& db, const Text& what) {
    const Text& message = db.LastStatementError().message;
    return message.empty() ? what : what + ": " + message;
}

// Hands out one table's rows inside its own transaction; false (rolled back, with the reason) when
// anything failed.
bool ExportTable(const Table& table, const ResultSelection& selection,
                 const std::function<bool(const ResultRow&)>& write, const std::function<bool()>& flush,
                 ExportResult& result) {
    OdbcDatabase& db = table.db;
    // A result file takes its write lock before the first read, so two exports of one file never
    // hand out the same rows.
    const bool begun = table.server ? db.BeginTransaction()
                                    : db.Execute(selection.markPublished ? "begin immediate" : "begin");
    if (!begun) {
        result.error = StatementError(db, "the transaction could not begin");
        return false;
    }
    const auto rollback = [&] { table.server ? db.Rollback() : db.Execute("rollback"); };
    const Text statement = PageStatement(table, selection);
    long long handed = 0;
    Text after = "0";
    for (;;) {
        std::vector<Text> parameters = {after};
        if (table.server && selection.keyword) {
            parameters.push_back(*selection.keyword);
        }
        StatementHandle page = db.OpenQueryWithTexts(statement, parameters);
        if (!page) {
            result.error = StatementError(db, "the rows could not be read");
            rollback();
            return false;
        }
        std::vector<Text> ids;
        while (db.FetchNext(page)) {
            ResultRow row;
            const Text id = db.TextAt(page, 0);
            std::from_chars(id.data(), id.data() + id.size(), row.id);
            row.title = db.TextAt(page, 1);
            row.body = db.TextAt(page, 2);
            row.url = db.TextAt(page, 3);
            row.keyword = table.server ? db.TextAt(page, 4) : table.fileKeyword;
            if (!write(row)) {
                result.error = "the rows could not be written out";
                rollback();
                return false;
            }
            ids.push_back(id);
        }
        db.FreeStatement(page);
        if (selection.markPublished && !MarkPublished(db, ids)) {
            result.error = StatementError(db, "the rows could not be marked as published");
            rollback();
            return false;
        }
        handed += static_cast<long long>(ids.size());
        if (ids.empty()) {
            break;
        }
        after = ids.back();
    }
    if (!flush()) {
        result.error = "the rows could not be written out";
        rollback();
        return false;
    }
    const bool committed = table.server ? db.Commit() : db.Execute("commit");
    if (!committed) {
        result.error = StatementError(db, "the marks could not be committed");
        rollback();
        return false;
    }
    result.rows += handed;
    return true;
}

// The result files in export order: the shared file (no keyword), then every keyword's file by name.
std::vector<std::pair<Text, std::filesystem::path>> ResultFiles(const std::filesystem::path& programFolder,
                                                                const std::optional<Text>& keyword) {
    std::vector<std::pair<Text, std::filesystem::path>> files;
    const std::filesystem::path folder = DatabaseFolderPath(programFolder);
    std::error_code error;
    if (keyword) {
        files.emplace_back(*keyword, KeywordFolderPath(programFolder, *keyword) / "SpiderResult.mdb");
        return files;
    }
    files.emplace_back(Text(), folder / "SpiderResult.mdb");
    std::vector<std::filesystem::path> folders;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error)) {
            folders.push_back(it->path());
        }
    }
    std::sort(folders.begin(), folders.end());
    for (const std::filesystem::path& keywordFolder : folders) {
        files.emplace_back(Utf8ToGbk(keywordFolder.filename().string()), keywordFolder / "SpiderResult.mdb");
    }
    return files;
}

}  // namespace

ExportResult ExportServerResults(ServerConnections& server, const ResultSelection& selection,
                                 const std::function<bool(const ResultRow&)>& write,
                                 const std::function<bool()>& flush) {
    ExportResult result;
    ServerConnections::Lease lease = server.Acquire();
    if (!lease) {
        result.error = "数据库连接失败";
        return result;
    }
    result.ok = ExportTable({lease.Db(), true, Text()}, selection, write, flush, result);
    if (!result.ok && lease.Db().ConnectionDead()) {
        lease.Failed();
    }
    return result;
}

ExportResult ExportFileResults(const std::filesystem::path& programFolder, const ResultSelection& selection,
                               const std::function<bool(const ResultRow&)>& write,
                               const std::function<bool()>& flush) {
    ExportResult result;
    for (const auto& [keyword, file] : ResultFiles(programFolder, selection.keyword)) {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            continue;
        }
        OdbcDatabase db;
        if (!db.ConnectAccess(file)) {
            result.error = "cannot open " + Utf8ToGbk(file.string());
            return result;
        }
        if (!ExportTable({db, false, keyword}, selection, write, flush, result)) {
            result.error += " (" + Utf8ToGbk(file.string()) + ")";
            return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace lanque
