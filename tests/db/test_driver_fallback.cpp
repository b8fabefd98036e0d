#include <cstdlib>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "db/odbc_database.h"
#include "db_fixture.h"
#include "support/test_support.h"

namespace lanque {
namespace {

// A program of its own: the driver manager reads its driver list once per process, so the empty list must be
// in place before the first connection.
TEST(OdbcDatabaseDriverFallback, ConnectsThroughTheLibraryWhenTheDriverIsNotRegistered) {
    test::TempDir iniDir;
    test::ForgetRegisteredDrivers(iniDir);
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "f.db";
    ASSERT_TRUE(test::WriteFileBytes(file, ""));  // an empty file is an empty SQLite database

    // The driver manager lists no driver at all.
    SQLHENV environment = SQL_NULL_HANDLE;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)));
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR attributes[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    EXPECT_EQ(SQLDrivers(environment, SQL_FETCH_FIRST, name, sizeof name, &nameLength, attributes,
                         sizeof attributes, &attributesLength),
              SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);

    OdbcDatabase byName;
    EXPECT_TRUE(byName.Connect("DRIVER={sqlite3};Database=" + file.string() + ";NoCreat=1;"));
    OdbcDatabase db;
    ASSERT_TRUE(db.ConnectAccess(file));
    EXPECT_TRUE(db.Execute("create table q (a)"));
    EXPECT_EQ(db.TableRowCount("q"), 0);
    EXPECT_FALSE(db.ConnectAccess(dir.path() / "missing.db"));
}

}  // namespace
}  // namespace lanque
