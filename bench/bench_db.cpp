// The files' store recording addresses (its connection kept between operations, the file in the
// write-ahead log's mode) against the same inserts through the sqlite3 C API opening and closing the file
// each time, and against one driver connection kept open in the driver's own journal mode. Rates are per
// wall-clock second: the file system's syncs are part of the cost.
#include <memory>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "db/article_store.h"
#include "db/database_files.h"
#include "db/odbc_database.h"
#include "support/test_support.h"

namespace lanque {
namespace {

constexpr int kAddresses = 10000;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteCloser>;

std::string Address(int i) {
    return "http://127.0.0.1/s?id=" + std::to_string(i);
}

// The driver connects with synchronous NORMAL and the rollback journal (its defaults); the C API side sets
// the same per connection so both write alike.
int SynchronousAsSeenThroughOdbc(const std::filesystem::path& file) {
    OdbcDatabase db;
    if (!db.ConnectAccess(file)) {
        return -1;
    }
    StatementHandle st = db.OpenQuery("pragma synchronous", CursorType::ForwardOnly);
    int value = st && db.FetchNext(st) ? db.IntAt(st, 0) : -1;
    db.FreeStatement(st);
    return value;
}

// The program's files with the one address recorded through the store, which is closed again.
void SeedFiles(const test::TempDir& dir) {
    (void)MakeArticleStore(dir.path(), "")->RecordAddress("seed");
}

void BM_RecordAddress(benchmark::State& state) {
    test::TempDir dir;
    const std::unique_ptr<ArticleStore> store = MakeArticleStore(dir.path(), "");
    int i = 0;
    for (auto _ : state) {
        if (store->RecordAddress(Address(i++)) != RecordOutcome::New) {
            state.SkipWithError("insert failed");
            break;
        }
    }
    store->Close();
    state.counters["synchronous"] = SynchronousAsSeenThroughOdbc(DeduplicationDatabasePath(dir.path()));
    state.SetItemsProcessed(state.iterations());
}

void BM_SqliteOpenInsertClose(benchmark::State& state) {
    test::TempDir dir;
    std::mutex lock;
    // The same file and schema, created the program's way, then only the C API touches it.
    SeedFiles(dir);
    const std::string file = DeduplicationDatabasePath(dir.path()).string();
    int i = 0;
    for (auto _ : state) {
        std::lock_guard hold(lock);
        std::string address = Address(i++);
        sqlite3* opened = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
        SqliteConnection db(opened);
        sqlite3_stmt* prepared = nullptr;
        bool ok =
            rc == SQLITE_OK &&
            sqlite3_exec(db.get(), "pragma synchronous = NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db.get(), "insert into `PageUrl` (`Urls`) values (?)", -1, &prepared,
                               nullptr) == SQLITE_OK;
        SqliteStatement st(prepared);
        ok = ok &&
             sqlite3_bind_text(st.get(), 1, address.data(), static_cast<int>(address.size()),
                               SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(st.get()) == SQLITE_DONE;
        if (!ok) {
            state.SkipWithError("insert failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OdbcOneOpenConnection(benchmark::State& state) {
    test::TempDir dir;
    SeedFiles(dir);
    OdbcDatabase db;
    if (!db.ConnectAccess(DeduplicationDatabasePath(dir.path()))) {
        state.SkipWithError("connect failed");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (!db.ExecuteWithTexts("insert into `PageUrl` (`Urls`) values (?)", {Address(i++)})) {
            state.SkipWithError("insert failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RecordAddress)->Iterations(kAddresses)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteOpenInsertClose)->Iterations(kAddresses)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OdbcOneOpenConnection)->Iterations(kAddresses)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lanque
