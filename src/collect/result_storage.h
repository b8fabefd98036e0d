#pragma once

#include <filesystem>
#include <string_view>

#include "collect/article_record.h"
#include "collect/engine_context.h"
#include "db/article_store.h"

// The last step of an article task: the article as one row of the keyword's result database (or the
// shared one while the settings ask for the shared result file) and, for a rewritten article while they
// ask for text files, as the text file 数据库文件/<keyword>/<processed title>.txt holding the processed
// body's bytes.
namespace lanque {

// Which of the record's texts are stored.
enum class ArticleForm { Extracted, Rewritten };

// The text file of a rewritten article, in the keyword's folder: the title's name on disk with ".txt"
// (FileNameOnDisk), a working name of its own for a title that cannot be a file name as it is.
std::filesystem::path ArticleFilePath(const std::filesystem::path& programFolder, std::string_view keyword,
                                      std::string_view processedTitle);

// Stores the record's extracted or rewritten title and body with its address; the store's outcome.
// The text file is written whatever the database said, replacing a file of the same name as one step;
// a file that cannot be written is skipped.
StoreOutcome StoreResult(EngineContext& context, const ArticleRecord& record, ArticleForm form);

}  // namespace lanque
