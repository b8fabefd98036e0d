#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/odbc_database.h"
#include "support/test_support.h"

// The collector's files as a user copies them: a ".mdb" file alone, without the log ("-wal") and the
// shared-memory file ("-shm") that SQLite may keep beside it.
namespace lanque::test {

// The rows of the file's table (PageUrl in PageUrl.mdb, Content in a result file); -1 when it does not
// open.
inline int RowsOfItsTable(const std::filesystem::path& file) {
    OdbcDatabase db;
    const std::string table = file.filename() == "PageUrl.mdb" ? "PageUrl" : "Content";
    return db.ConnectAccess(file) ? db.TableRowCount(table) : -1;
}

// The log and shared-memory files under the folder.
inline std::vector<std::filesystem::path> LogFilesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".mdb-wal") || name.ends_with(".mdb-shm")) {
            logs.push_back(entry.path());
        }
    }
    return logs;
}

// Checks that each ".mdb" file under the folder, copied alone to another folder, holds every row that it
// holds in place. The total of their rows.
inline int ExpectEachFileHoldsItsRowsAlone(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".mdb") {
            files.push_back(entry.path());
        }
    }
    int total = 0;
    for (const fs::path& file : files) {
        // The copy is read first: the last connection to the file in place would fold its log back.
        TempDir elsewhere;
        const fs::path copy = elsewhere.path() / file.filename();
        fs::copy_file(file, copy);
        const int alone = RowsOfItsTable(copy);
        const int inPlace = RowsOfItsTable(file);
        EXPECT_EQ(alone, inPlace) << file;
        total += inPlace;
    }
    return total;
}

}  // namespace lanque::test
