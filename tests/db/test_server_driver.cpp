#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "db/database_target.h"
#include "db/odbc_database.h"
#include "support/child_process.h"
#include "support/postgres_server.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

// A program of its own: the driver manager reads its driver list, and the driver the process's locale,
// once per process, so both are set before the first connection. The driver is not registered, and the
// process runs in a GBK locale, as the window does for a user whose system is set up that way.
TEST(ServerDriver, FoundByItsLibraryAndTextsCrossAsUtf8InAGbkLocale) {
    test::TempDir settings;
    ASSERT_TRUE(test::WriteFileBytes(settings.path() / "odbcinst.ini", ""));
    ASSERT_EQ(setenv("ODBCSYSINI", settings.str().c_str(), 1), 0);
    ASSERT_EQ(setenv("ODBCINSTINI", "odbcinst.ini", 1), 0);
    std::string output;
    ASSERT_EQ(
        test::RunProgram({"localedef", "-i", "zh_CN", "-f", "GBK", (settings.path() / "zh_CN.GBK").string()},
                         output),
        0)
        << output;
    // The driver takes the encoding from the locale the environment names.
    ASSERT_EQ(setenv("LOCPATH", settings.str().c_str(), 1), 0);
    ASSERT_EQ(setenv("LC_ALL", "zh_CN.GBK", 1), 0);
    ASSERT_NE(setlocale(LC_ALL, ""), nullptr);

    test::PostgresServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    test::TempDir folder;
    CriticalSection lock;
    DatabaseTarget target(folder.path(), server.ConnectionString());
    Text failure;
    target.SetFailureReporter([&](const Text& line) { failure = line; });
    EXPECT_EQ(StoreArticle(target, lock, "关键词", "标题", "正文", nullptr), 1) << GbkToUtf8(failure);

    // Read back as hexadecimal UTF-8, which no encoding setting of the reading side can change.
    OdbcDatabase db;
    ASSERT_TRUE(db.Connect(server.ConnectionString() + "ConnSettings={set client_encoding to 'UTF8'}"));
    StatementHandle st = db.OpenQuery(
        "select encode(convert_to(\"关键词\" || \"标题\" || \"内容\", 'UTF8'), 'hex') from \"Content\"",
        CursorType::ForwardOnly);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(db.FetchNext(st));
    std::string expected;
    for (unsigned char c : test::Utf8(u8"关键词标题正文")) {
        static const char kHex[] = "0123456789abcdef";
        expected += kHex[c >> 4];
        expected += kHex[c & 15];
    }
    EXPECT_EQ(db.TextAt(st, 0), expected);
    db.FreeStatement(st);
}

}  // namespace
}  // namespace lanque
