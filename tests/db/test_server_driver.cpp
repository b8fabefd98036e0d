#include <clocale>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "db/article_store.h"
#include "db/odbc_database.h"
#include "db_fixture.h"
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
    test::ForgetRegisteredDrivers(settings);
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
    Text failure;
    const std::unique_ptr<ArticleStore> store = MakeArticleStore(folder.path(), server.ConnectionString(), {},
                                                                 [&](const Text& line) { failure = line; });
    EXPECT_EQ(store->StoreArticle("关键词", "标题", "正文", nullptr), StoreOutcome::Stored)
        << GbkToUtf8(failure);

    // Read back as hexadecimal UTF-8, which no encoding setting of the reading side can change.
    OdbcDatabase db;
    ASSERT_TRUE(db.Connect(server.ConnectionString() + "ConnSettings={set client_encoding to 'UTF8'}"));
    EXPECT_EQ(test::QueryRows(db,
                              "select upper(encode(convert_to(\"关键词\" || \"标题\" || \"内容\", 'UTF8'), "
                              "'hex')) from \"Content\""),
              (std::vector<std::vector<Text>>{{test::HexDigits(test::Utf8(u8"关键词标题正文"))}}));
}

}  // namespace
}  // namespace lanque
