#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/odbc_database.h"
#include "support/test_support.h"

// Helpers of the database tests.
namespace lanque::test {

// Every row of a query on a connected database, each column read as text.
inline std::vector<std::vector<Text>> QueryRows(OdbcDatabase& db, const std::string& query) {
    std::vector<std::vector<Text>> rows;
    StatementHandle st = db.OpenQuery(query, CursorType::ForwardOnly);
    EXPECT_NE(st, nullptr) << query;
    while (st && db.FetchNext(st)) {
        std::vector<Text> row;
        for (int i = 0; i < db.ColumnCount(st); ++i) {
            row.push_back(db.TextAt(st, i));
        }
        rows.push_back(row);
    }
    db.FreeStatement(st);
    return rows;
}

// Drops the collector's tables (and a job queue's) on a database server, so that the next operation creates
// them empty; false when the server cannot be reached.
inline bool DropCollectorTables(const Text& connectionString) {
    OdbcDatabase db;
    if (!db.Connect(connectionString)) {
        return false;
    }
    db.Execute("drop table if exists \"PageUrl\"");
    db.Execute("drop table if exists \"Content\"");
    db.Execute("drop table if exists \"KeywordQueue\"");
    db.Execute("drop table if exists \"KeywordAddress\"");
    db.Execute("drop table if exists \"Fingerprint\"");
    db.Execute("drop table if exists \"FingerprintBand\"");
    return true;
}

// Points the driver manager at an empty driver list of its own, so that no driver is registered. The
// manager reads its list once per process: call this before the first connection.
inline void ForgetRegisteredDrivers(const TempDir& folder) {
    ASSERT_TRUE(WriteFileBytes(folder.path() / "odbcinst.ini", ""));
    ASSERT_EQ(setenv("ODBCSYSINI", folder.str().c_str(), 1), 0);
    ASSERT_EQ(setenv("ODBCINSTINI", "odbcinst.ini", 1), 0);
}

}  // namespace lanque::test
