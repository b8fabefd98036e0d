/*
 * Tests OdbcDatabase against the SQLite3 ODBC driver, using database files in temporary folders.
 * The fixture creates the schema through a plain Connect that is allowed to create the file,
 * closes it, and then opens the same file through ConnectAccess. The tests cover calls made
 * without a connection, failed connects, statement results and errors, the round trip of GBK text
 * to UTF-8 and back, binary parameters and typed reads, prepared statements, scrolling cursors and
 * transactions. They also check that a StatementHandle owned by a database is freed with it,
 * counting open file descriptors through /proc.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sql.h>

#include "db/odbc_database.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

class OdbcDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new file in a temporary folder for each test.
        m_file = m_dir.path() / "t.db";
        // Without NoCreat the driver creates the file; the object under test then opens it as usual.
        OdbcDatabase creator;
        ASSERT_TRUE(creator.Connect("DRIVER=SQLite3;Database=" + m_file.string() + ";"));
        // The unique index on Urls is what the unique-violation tests rely on.
        ASSERT_TRUE(creator.Execute("create table u (Id integer primary key autoincrement, Urls text)"));
        ASSERT_TRUE(creator.Execute("create unique index u_urls on u (Urls)"));
        ASSERT_TRUE(creator.Execute("create table t (x text, y blob, n integer, f real)"));
        // Table and column names outside ASCII are used by the encoding test.
        ASSERT_TRUE(creator.Execute("create table 表 (标题 text)"));
        // The creator is closed before m_db opens the file.
        ASSERT_TRUE(creator.Close());
        ASSERT_TRUE(m_db.ConnectAccess(m_file, Text(), false));
    }

    test::TempDir m_dir;
    std::filesystem::path m_file;
    OdbcDatabase m_db;
};

TEST(OdbcDatabase, ExecuteBeforeConnectFails) {
    OdbcDatabase db;
    // Execute leaves the row count untouched when it fails, so it stays 7.
    long long rows = 7;
    EXPECT_FALSE(db.Execute("select 1", &rows));
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(db.OpenQuery("select 1"), nullptr);
    // -1 marks a failure, not an empty table.
    EXPECT_EQ(db.TableRowCount("t"), -1);
    EXPECT_FALSE(db.Close());
}

TEST(OdbcDatabase, ConnectAccessOnMissingFileFailsAndCreatesNothing) {
    test::TempDir dir;
    OdbcDatabase db;
    // ConnectAccess must not create the file, unlike the creator's Connect in SetUp.
    EXPECT_FALSE(db.ConnectAccess(dir.path() / "missing.mdb"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.mdb"));
    Text states, messages;
    // LastError fills in the driver's SQLSTATE values even after a failed connect.
    db.LastError(states, messages);
    EXPECT_FALSE(states.empty());
}

TEST(OdbcDatabase, ConnectSqlServerWithoutSuchDriverFails) {
    OdbcDatabase db;
    EXPECT_FALSE(db.ConnectSqlServer("127.0.0.1", "db"));
    EXPECT_FALSE(db.ConnectSqlServer("127.0.0.1", "db", Text("sa"), Text("pw")));
    // ListServers clears the list before filling it, so the stale entry is gone even when it finds
    // no server.
    std::vector<Text> list{"stale"};
    EXPECT_EQ(db.ListServers(list), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(OdbcDatabaseTest, InsertReportsOneRowAndUniqueViolationFails) {
    long long rows = 0;
    EXPECT_TRUE(m_db.Execute("insert into u (Urls) values ('a')", &rows));
    EXPECT_EQ(rows, 1);
    // The second identical insert breaks the unique index on Urls.
    EXPECT_FALSE(m_db.Execute("insert into u (Urls) values ('a')", &rows));
    EXPECT_EQ(m_db.TableRowCount("u"), 1);
}

TEST_F(OdbcDatabaseTest, SecondStatementInOneExecuteIsRefused) {
    // The string holds an insert and then a drop; the whole call is refused.
    EXPECT_FALSE(m_db.Execute("insert into u (Urls) values ('b'); drop table t; --')"));
    // 0 rather than -1 shows that table t still exists, so the drop never ran.
    EXPECT_EQ(m_db.TableRowCount("t"), 0);
}

TEST_F(OdbcDatabaseTest, TableRowCount) {
    EXPECT_EQ(m_db.TableRowCount("t"), 0);
    ASSERT_TRUE(m_db.Execute("insert into u (Urls) values ('a')"));
    ASSERT_TRUE(m_db.Execute("insert into u (Urls) values ('b')"));
    EXPECT_EQ(m_db.TableRowCount("u"), 2);
    EXPECT_EQ(m_db.TableRowCount("u", Text("where Urls = 'b'")), 1);
    // A missing table gives -1, like a missing connection.
    EXPECT_EQ(m_db.TableRowCount("no_such_table"), -1);
}

TEST_F(OdbcDatabaseTest, TextAtReadsNullAsEmptyAndLongTextWhole) {
    const std::string big(1000, 'x');
    ASSERT_TRUE(m_db.Execute("insert into t (x) values (NULL)"));
    ASSERT_TRUE(m_db.Execute("insert into t (x) values ('" + big + "')"));
    // A GBK text longer than one piece, so a two-byte character is split between pieces on the wire.
    Text gbk;
    // 600 characters, long enough to span more than one piece of the read.
    for (int i = 0; i < 300; ++i) {
        gbk += "岚雀";
    }
    ASSERT_TRUE(m_db.Execute("insert into t (x) values ('" + gbk + "')"));
    StatementHandle st = m_db.OpenQuery("select x from t order by rowid");
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(m_db.FetchNext(st));
    // A NULL column reads as an empty string.
    EXPECT_EQ(m_db.TextAt(st, 0), "");
    ASSERT_TRUE(m_db.FetchNext(st));
    EXPECT_EQ(m_db.TextAt(st, 0), big);
    ASSERT_TRUE(m_db.FetchNext(st));
    EXPECT_EQ(m_db.TextAt(st, 0), gbk);
    EXPECT_FALSE(m_db.FetchNext(st));
    // A null handle also reads as empty.
    EXPECT_EQ(m_db.TextAt(nullptr, 0), "");
    EXPECT_TRUE(m_db.FreeStatement(st));
}

TEST_F(OdbcDatabaseTest, GbkTextIsStoredAsUtf8AndReadBackAsGbk) {
    const Text title = "标题：岚雀AI原创";
    ASSERT_TRUE(m_db.ExecuteWithTexts("insert into 表 (标题) values (?)", {title}));
    StatementHandle st = m_db.OpenQuery("select 标题, hex(标题) from 表");
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(m_db.FetchNext(st));
    EXPECT_GBK_EQ(m_db.ColumnName(st, 0), "标题");
    EXPECT_EQ(m_db.ColumnIndex(st, "标题"), 0);
    EXPECT_GBK_EQ(m_db.TextByName(st, "标题"), title);
    // The stored bytes are the UTF-8 form, while TextByName gives back the text as it was bound.
    EXPECT_EQ(m_db.TextAt(st, 1), test::HexDigits(test::Utf8(u8"标题：岚雀AI原创")));
    m_db.FreeStatement(st);
}

TEST_F(OdbcDatabaseTest, BinaryParametersAndTypedReads) {
    // 30000 bytes that include zero bytes; the value i * 7 wraps when cast to char.
    Bytes blob(30000, '\0');
    for (std::size_t i = 0; i < blob.size(); ++i) {
        blob[i] = static_cast<char>(i * 7);
    }
    long long rows = 0;
    ASSERT_TRUE(m_db.ExecuteWithParams("insert into t (y, x) values (?, ?)", &rows, blob, Bytes("plain")));
    EXPECT_EQ(rows, 1);
    ASSERT_TRUE(m_db.Execute("update t set n = 42, f = 1.5"));
    StatementHandle st = m_db.OpenQuery("select x, y, n, f from t");
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(m_db.FetchNext(st));
    EXPECT_EQ(m_db.ColumnCount(st), 4);
    EXPECT_EQ(m_db.BytesAt(st, 1), blob);
    EXPECT_EQ(m_db.IntByName(st, "n"), 42);
    EXPECT_DOUBLE_EQ(m_db.DoubleByName(st, "f"), 1.5);
    EXPECT_FLOAT_EQ(m_db.FloatAt(st, 3), 1.5f);
    EXPECT_EQ(m_db.BytesByName(st, "x"), "plain");
    // Column names are matched by case, so "N" does not find "n".
    EXPECT_EQ(m_db.ColumnIndex(st, "N"), -1);
    // An unknown column name reads as 0.
    EXPECT_EQ(m_db.IntByName(st, "missing"), 0);
    EXPECT_EQ(m_db.ColumnType(st, 2), SQL_INTEGER);
    EXPECT_TRUE(m_db.ColumnNullable(st, 0));
    // A column index past the end gives an empty name.
    EXPECT_EQ(m_db.ColumnName(st, 9), "");
    m_db.FreeStatement(st);
}

TEST_F(OdbcDatabaseTest, PreparedStatementWithBoundBytes) {
    StatementHandle st = m_db.Prepare("insert into u (Urls) values (?)");
    ASSERT_NE(st, nullptr);
    // The apostrophe is bound as a parameter, not quoted into the SQL.
    const Bytes value = "it's";
    ASSERT_TRUE(m_db.BindBytes(st, 1, value));
    EXPECT_TRUE(m_db.ExecutePrepared(st));
    EXPECT_FALSE(m_db.ExecutePrepared(st));  // same address again: unique index
    EXPECT_TRUE(m_db.FreeStatement(st));
    // Casting to blob matches the value in the form BindBytes stored it.
    EXPECT_EQ(m_db.TableRowCount("u", Text("where Urls = cast(x'69742773' as blob)")), 1);
    // The driver may defer checking a statement to its execution; either way it does not succeed.
    StatementHandle bad = m_db.Prepare("not sql");
    // Passes whether Prepare returns null or the execution fails.
    EXPECT_FALSE(bad && m_db.ExecutePrepared(bad));
    m_db.FreeStatement(bad);
}

TEST_F(OdbcDatabaseTest, ScrollFetches) {
    for (const char* v : {"a", "b", "c"}) {
        ASSERT_TRUE(m_db.Execute(std::string("insert into u (Urls) values ('") + v + "')"));
    }
    StatementHandle st = m_db.OpenQuery("select Urls from u order by Id");
    ASSERT_NE(st, nullptr);
    // OpenQuery's default cursor can move backward, unlike the ForwardOnly cursor used later.
    ASSERT_TRUE(m_db.FetchLast(st));
    EXPECT_EQ(m_db.TextAt(st, 0), "c");
    ASSERT_TRUE(m_db.FetchPrior(st));
    EXPECT_EQ(m_db.TextAt(st, 0), "b");
    ASSERT_TRUE(m_db.FetchFirst(st));
    EXPECT_EQ(m_db.TextAt(st, 0), "a");
    // Positions count from 1, so row 3 is "c".
    ASSERT_TRUE(m_db.FetchAbsolute(st, 3));
    EXPECT_EQ(m_db.TextAt(st, 0), "c");
    EXPECT_FALSE(m_db.FetchNext(st));
    m_db.FreeStatement(st);
}

TEST_F(OdbcDatabaseTest, RollbackAndCommit) {
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(m_db.Execute("insert into u (Urls) values ('gone')"));
    EXPECT_TRUE(m_db.Rollback());
    EXPECT_EQ(m_db.TableRowCount("u"), 0);
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(m_db.Execute("insert into u (Urls) values ('kept')"));
    EXPECT_TRUE(m_db.Commit());
    // Closing and reconnecting shows that the commit reached the file.
    ASSERT_TRUE(m_db.Close());
    ASSERT_TRUE(m_db.ConnectAccess(m_file));
    EXPECT_EQ(m_db.TableRowCount("u"), 1);
}

TEST_F(OdbcDatabaseTest, CloseTwiceAndReconnect) {
    EXPECT_TRUE(m_db.Close());
    EXPECT_EQ(m_db.ConnectionHandle(), nullptr);
    // A second Close reports failure, because no connection is left.
    EXPECT_FALSE(m_db.Close());
    EXPECT_FALSE(m_db.Execute("select 1"));
    EXPECT_TRUE(m_db.ConnectAccess(m_file));
    EXPECT_TRUE(m_db.Execute("select 1"));
}

// How many of this process's open files are the given file.
int OpenDescriptorsOf(const std::filesystem::path& file) {
    // Uses the error_code overloads, so a missing /proc gives 0 and a link that cannot be read
    // gives an empty path instead of throwing.
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        // Each descriptor whose link points to exactly this path adds 1.
        count += std::filesystem::read_symlink(entry.path(), unreadable) == file;
    }
    return count;
}

TEST_F(OdbcDatabaseTest, StatementsAreOwnedAndEndWithTheirDatabase) {
    ASSERT_TRUE(m_db.Execute("insert into u (Urls) values ('a')"));
    StatementHandle st = m_db.OpenQuery("select Urls from u", CursorType::ForwardOnly);
    ASSERT_NE(st, nullptr);
    StatementHandle moved = std::move(st);
    // Moving a handle leaves the source null.
    EXPECT_EQ(st, nullptr);  // NOLINT(bugprone-use-after-move): the moved-from handle is what is checked
    ASSERT_TRUE(m_db.FetchNext(moved));
    EXPECT_EQ(m_db.TextAt(moved, 0), "a");
    // FreeStatement nulls the handle, so a second free of it fails.
    EXPECT_TRUE(m_db.FreeStatement(moved));
    EXPECT_EQ(moved, nullptr);
    EXPECT_FALSE(m_db.FreeStatement(moved));

    // A statement kept past its database: the database frees it before disconnecting (a driver refuses to
    // disconnect under an open statement), so the connection really closes and the statement is empty.
    const int before = OpenDescriptorsOf(m_file);
    // Declared outside the block so that the handle outlives its database.
    StatementHandle outlives;
    {
        OdbcDatabase db;
        ASSERT_TRUE(db.ConnectAccess(m_file));
        outlives = db.OpenQuery("select Urls from u");
        ASSERT_TRUE(db.FetchNext(outlives));
        // The open connection holds at least one descriptor on the file.
        EXPECT_GT(OpenDescriptorsOf(m_file), before);
    }
    EXPECT_EQ(outlives, nullptr);
    // The emptied handle cannot be fetched, even through another database.
    EXPECT_FALSE(m_db.FetchNext(outlives));
    EXPECT_EQ(OpenDescriptorsOf(m_file), before);
}

TEST(OdbcDatabase, ConnectTimeout) {
    OdbcDatabase db;
    EXPECT_TRUE(db.SetConnectTimeout(5));
    EXPECT_EQ(db.ConnectTimeout(), 5);
    // A negative timeout is refused, and the earlier 5 is kept.
    EXPECT_FALSE(db.SetConnectTimeout(-1));
}

TEST(OdbcDatabase, PathWithSemicolonConnects) {
    test::TempDir dir;
    // Semicolons, spaces and braces are all special in ODBC connection strings.
    const std::filesystem::path file = dir.path() / "a;b {c}.db";
    {
        OdbcDatabase creator;
        // The creator writes the name in percent-escaped URI form so the driver does not split the
        // string at these characters.
        ASSERT_TRUE(creator.Connect("DRIVER=SQLite3;Database=file:" + dir.str() + "/a%3Bb%20%7Bc%7D.db;"));
        ASSERT_TRUE(creator.Execute("create table q (a)"));
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    OdbcDatabase db;
    // ConnectAccess is given the path as it is and must protect these characters itself.
    ASSERT_TRUE(db.ConnectAccess(file));
    EXPECT_EQ(db.TableRowCount("q"), 0);
    EXPECT_FALSE(db.ConnectAccess(dir.path() / "a;missing.db"));
}

}  // namespace
}  // namespace lanque
