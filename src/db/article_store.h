#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "db/database_target.h"
#include "db/result_export.h"
#include "text/text.h"

// Where the collector keeps the addresses it has seen and the articles it has collected: the SQLite files
// under the program folder, or one database server that several processes on several machines share. A
// store owns its connections and the lock its operations need; callers on any thread use it as it is.
namespace lanque {

enum class RecordOutcome {
    New,          // the address was recorded: nobody collected it before
    AlreadySeen,  // the address is recorded already (or the statement failed): not to be collected
    Unavailable,  // the database could not be opened or reached
};

enum class ReleaseOutcome {
    Released,     // the address was taken out: a later search finds it new
    NotHeld,      // no such address (or the statement failed)
    Unavailable,  // the database could not be opened or reached
};

enum class StoreOutcome {
    Stored,       // the article is one row of the results
    Refused,      // the statement failed
    Unavailable,  // the database could not be opened or reached
};

enum class ClearOutcome {
    Cleared,      // no address is recorded, and the next one gets Id 1
    Failed,       // the statements failed
    Unavailable,  // the database could not be opened or reached
};

// A body's fingerprint as the store keeps it: its signature text, the keys of its bands (a body with a
// near-copy stored shares at least one key with it), and whether a stored signature is a near-copy of it.
struct BodyFingerprintRecord {
    Text address;
    Text signature;
    std::vector<Text> bandKeys;
    std::function<bool(const Text& storedSignature)> isNearCopy;
};

struct FingerprintOutcome {
    enum class Kind {
        Recorded,     // no near-copy was recorded before: this one is now
        NearCopy,     // a near-copy was; nothing recorded
        Unavailable,  // the database could not be opened or reached
    } kind = Kind::Unavailable;
    Text original;  // for NearCopy: the address of the body recorded before
};

// The log line of a clear: "链接表记录清空_成功", "链接表记录清空_失败" or "链接表链接失败" (GBK).
Text ClearMessage(ClearOutcome outcome);

class ArticleStore {
public:
    // Whether an article goes to the shared result file instead of its keyword's; asked at the moment of
    // storing. Empty means the keyword's file.
    using SharedFileChoice = std::function<bool()>;

    virtual ~ArticleStore() = default;
    ArticleStore() = default;
    ArticleStore(const ArticleStore&) = delete;
    ArticleStore& operator=(const ArticleStore&) = delete;

    // Records an address (GBK) as seen; the addresses are unique, so of two callers recording the same
    // address only one gets New.
    [[nodiscard]] virtual RecordOutcome RecordAddress(std::string_view address) = 0;
    // Takes a recorded address out again, for an address whose article was never fetched. A failed
    // release leaves the address recorded: it is then a duplicate to later searches, which is all a caller
    // could make of the result.
    virtual ReleaseOutcome ReleaseAddress(std::string_view address) = 0;
    // Stores one article (GBK keyword, title, markup body and the address it was collected from, in the
    // row's PageUrl). The keyword's folder is created for the article's text file either way.
    [[nodiscard]] virtual StoreOutcome StoreArticle(std::string_view keyword, std::string_view title,
                                                    std::string_view body,
                                                    const SharedFileChoice& useSharedFile,
                                                    std::string_view pageUrl = {}) = 0;
    // Records a stored body's fingerprint under its address, unless a body recorded before is a near-copy
    // of it; one check and record at a time on the files (on a server, two machines checking copies of one
    // body at the same moment may both record theirs).
    [[nodiscard]] virtual FingerprintOutcome RecordFingerprint(const BodyFingerprintRecord& record) = 0;
    // Takes an address's fingerprint out again, for a body that was then not stored.
    virtual void ForgetFingerprint(std::string_view address) = 0;
    // Forgets every recorded address and restarts their Id counter at 1.
    [[nodiscard]] virtual ClearOutcome ClearAddresses() = 0;
    // Deletes the database folder under the program folder with everything in it (the files' rows, the
    // articles' text files); a server's tables stay. False when there was no folder or something could
    // not be deleted (what was deleted stays deleted; the next operation makes the files it needs again).
    [[nodiscard]] virtual bool DeleteDatabaseFolder() = 0;
    // Makes every row committed so far part of its file, so that a file copied alone (without its log)
    // holds it; the connections stay. Nothing to do on a server.
    virtual void FoldLogs() = 0;
    // Folds back and closes every kept connection: for every end of the program. Safe at any time and
    // more than once; operations after it work as before and keep connections again.
    virtual void Close() = 0;
    // Hands the selected result rows out for a site's import (see result_export.h).
    [[nodiscard]] virtual ExportResult ExportResults(const ResultSelection& selection,
                                                     const std::function<bool(const ResultRow&)>& write,
                                                     const std::function<bool()>& flush) = 0;
};

// The store for a program folder (a UTF-8 path): the server the connection string (GBK) names, or the
// SQLite files when it is empty. A server that cannot be reached makes its operations report
// "数据库连接失败: " + the driver's message to the reporter (dropped when empty) and answer Unavailable; a
// file that cannot be opened or made reports "无法打开数据库文件[path]" once, until it opens again.
std::unique_ptr<ArticleStore> MakeArticleStore(const std::filesystem::path& programFolder,
                                               const Text& connectionString,
                                               DatabaseServerOptions options = {},
                                               DatabaseFailureReporter reporter = {});

}  // namespace lanque
