/*
 * Gives the log line for each clear outcome and picks the store: SQLite files when the connection
 * string is empty, otherwise a database server.
 */
#include "db/article_store.h"

#include <utility>

#include "db/database_files.h"
#include "db/database_server.h"

namespace lanque {

Text ClearMessage(ClearOutcome outcome) {
    switch (outcome) {
        case ClearOutcome::Cleared:
            return "链接表记录清空_成功";
        case ClearOutcome::Failed:
            return "链接表记录清空_失败";
        case ClearOutcome::Unavailable:
            // Unavailable falls through to the final return, which also answers any value outside
            // the enum.
            break;
    }
    return "链接表链接失败";
}

std::unique_ptr<ArticleStore> MakeArticleStore(const std::filesystem::path& programFolder,
                                               const Text& connectionString, DatabaseServerOptions options,
                                               DatabaseFailureReporter reporter) {
    // The options apply only to the server store; the reporter is moved into whichever store is
    // made.
    if (connectionString.empty()) {
        return std::make_unique<FileArticleStore>(programFolder, std::move(reporter));
    }
    return std::make_unique<ServerArticleStore>(programFolder, connectionString, options,
                                                std::move(reporter));
}

}  // namespace lanque
