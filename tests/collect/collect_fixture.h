#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "db/odbc_database.h"
#include "services/rewrite_service.h"
#include "services/running_services.h"
#include "services/translate_service.h"
#include "support/test_support.h"
#include "text/encodings.h"
#include "text/gbk.h"

// The collector's tests: a program folder in a temporary folder and a context whose outside services
// are the reference services of this test, on free ports.
namespace lanque::test {

class CollectTest : public RunningServices {
protected:
    void SetUp() override {
        RunningServices::SetUp();
        m_context = MakeAppContext(m_dir.path(), ServiceEndpoints(), m_desktop);
    }

    Endpoints ServiceEndpoints() const {
        Endpoints endpoints = Endpoints::Defaults();
        endpoints.rewrite = Base(services::Service::Rewrite);
        endpoints.translate = Base(services::Service::Translate);
        endpoints.search = Base(services::Service::Search);
        endpoints.article = Base(services::Service::Article);
        endpoints.proxy = Base(services::Service::Proxy);
        return endpoints;
    }
    // A fresh context over the same program folder, for endpoints of the test's own.
    void Remake(const Endpoints& endpoints) {
        m_context = MakeAppContext(m_dir.path(), endpoints, m_desktop);
    }

    AppContext& Context() { return *m_context; }
    EngineContext& Engine() { return m_context->engine; }
    std::filesystem::path DataFolder() const { return m_dir.path() / Utf8(u8"数据库文件"); }

    TempDir m_dir;
    std::shared_ptr<Desktop> m_desktop;  // set before SetUp for a desktop of the test's own
    std::shared_ptr<AppContext> m_context;
};

// Title and body of every row of the table Content of a result database, in insertion order.
inline std::vector<std::pair<Text, Text>> ContentRows(const std::filesystem::path& database) {
    std::vector<std::pair<Text, Text>> rows;
    OdbcDatabase db;
    if (!std::filesystem::exists(database) || !db.ConnectAccess(database)) {
        return rows;
    }
    StatementHandle statement =
        db.OpenQuery("select `标题`, `内容` from `Content` order by `Id`", CursorType::ForwardOnly);
    while (statement && db.FetchNext(statement)) {
        rows.emplace_back(db.TextAt(statement, 0), db.TextAt(statement, 1));
    }
    db.FreeStatement(statement);
    return rows;
}

// A GBK text as the reference rewriting service rewrites it.
inline Text Rewritten(const Text& text) {
    return Utf8ToGbk(services::RewriteUtf8(GbkToUtf8(text)).text);
}

// A GBK text as the reference translation's round trip, Chinese to English and back, returns it.
inline Text RoundTrip(const Text& text) {
    return Utf8ToGbk(
        services::TranslateUtf8(services::TranslateUtf8(GbkToUtf8(text), services::TranslateTo::English),
                                services::TranslateTo::Chinese));
}

// How often a line holding the text was logged.
inline std::size_t LoggedCount(const AppContext& context, std::string_view text) {
    return GbkFindAll(context.board.GetText(kLogBox), text).size();
}

}  // namespace lanque::test
