#include "collect/result_storage.h"

#include "concurrency/file_io.h"
#include "db/database_files.h"
#include "text/file_names.h"

namespace lanque {

std::filesystem::path ArticleFilePath(const std::filesystem::path& programFolder, std::string_view keyword,
                                      std::string_view processedTitle) {
    return KeywordFolderPath(programFolder, keyword) / FileNameOnDisk(processedTitle, ".txt");
}

StoreOutcome StoreResult(EngineContext& context, const ArticleRecord& record, ArticleForm form) {
    const bool rewritten = form == ArticleForm::Rewritten;
    const auto useSharedFile = [&context] { return context.settings->SharedResultFile(); };
    const StoreOutcome stored = context.database->StoreArticle(
        record.keyword, rewritten ? record.processedTitle : record.title,
        rewritten ? record.processedBody : record.body, useSharedFile, record.address);
    if (rewritten && context.settings->SaveTextFiles()) {
        ReplaceFileContents(ArticleFilePath(context.folder, record.keyword, record.processedTitle),
                            record.processedBody);
    }
    return stored;
}

}  // namespace lanque
