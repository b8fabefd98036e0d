#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "text/text.h"

// Reading the collected articles back out of the result databases, for a site's import: the rows of the
// server's result table, or of the shared result file and every keyword's result file.
namespace lanque {

struct ResultRow {
    Text keyword;      // GBK; empty for a row of the shared result file, which keeps no keyword
    long long id = 0;  // the row's Id in its table
    Text title;        // GBK
    Text body;         // GBK markup
    Text url;          // the address the article was collected from (GBK); empty for rows stored without one
};

struct ResultSelection {
    std::optional<Text> keyword{};  // only this keyword's rows (GBK)
    bool includePublished = false;  // also the rows whose "已发" is already -1
    bool markPublished = false;     // set "已发" to -1 on the rows handed out
};

struct ExportResult {
    bool ok = false;
    long long rows = 0;  // rows handed out and, when marking, marked
    Text error;          // why it stopped (GBK), when not ok
};

class ServerConnections;

// Hands the selected rows of each result table to write, in Id order: the server's table; or the shared
// file, then each keyword's file in name order. Each table is read in one transaction, which also marks
// its rows when asked, and is committed only after flush has said the rows written so far are safely
// out; a false from write or flush rolls that table back and ends the export, so a row is marked
// exactly when it was handed out and flushed. Missing files are no error; nothing is created.
// The stores' ExportResults: the files under the program folder, or the server.
ExportResult ExportFileResults(const std::filesystem::path& programFolder, const ResultSelection& selection,
                               const std::function<bool(const ResultRow&)>& write,
                               const std::function<bool()>& flush);
ExportResult ExportServerResults(ServerConnections& server, const ResultSelection& selection,
                                 const std::function<bool(const ResultRow&)>& write,
                                 const std::function<bool()>& flush);

}  // namespace lanque
