// The shared database server (PostgreSQL through psqlODBC) against the SQLite files.
//
// BM_RecordAddress/<store>/threads:<n>: new addresses recorded from 1 or 4 threads, one address per
// iteration; items_per_second is the de-duplication insert rate. Stores:
//   0 the SQLite file, its connection kept, one operation at a time;
//   1 the server's store, connections kept and lent per operation;
//   2 the server with a connection opened and closed per operation, the alternative the kept
//     connections were chosen over.
// The server runs with its safe defaults (it waits for the disk at each commit, as the SQLite files do),
// in a folder under the system's temporary folder, which for the SQLite files is $LANQUE_TEST_TMP or the
// same folder.
//
// BM_CollectorProcesses/<processes>: whole lanque-collect runs sharing one server against the reference
// services with 50 ms added to every reply: one process with 4 search and 8 article threads, or two with
// 2 and 4 each, the same 24 keywords (2 pages each, rewriting off) split between them. Wall time until
// every process has ended; counter articles_per_second is the articles stored on the server over it.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "db/article_store.h"
#include "db/db_fixture.h"
#include "db/odbc_database.h"
#include "services/service_set.h"
#include "support/child_process.h"
#include "support/postgres_server.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace {

using namespace lanque;
using Clock = std::chrono::steady_clock;

constexpr int kLatencyMs = 50;
constexpr int kKeywords = 24;

test::PostgresServer& Server() {
    static test::PostgresServer server(test::PostgresServer::Durability::On);
    return server;
}

void EmptyServerTables() {
    (void)test::DropCollectorTables(Server().ConnectionString());
}

std::atomic<long long> g_address{0};

std::string NextAddress() {
    return "https://127.0.0.1/s?id=" + std::to_string(g_address++);
}

// One address the way the program did before the server's connections were kept.
int RecordOpeningEachTime(const Text& connection, const std::string& address) {
    OdbcDatabase db;
    db.SetConnectTimeout(10);
    if (!db.Connect(connection + "ConnSettings={set client_encoding to 'UTF8'}")) {
        return -1;
    }
    const bool inserted = db.ExecuteWithTexts("insert into \"PageUrl\" (\"Urls\") values (?)", {address});
    db.Close();
    return inserted ? 1 : 0;
}

void BM_RecordAddress(benchmark::State& state) {
    static std::once_flag prepared;
    static std::unique_ptr<test::TempDir> folder;
    static std::unique_ptr<ArticleStore> files;
    static std::unique_ptr<ArticleStore> server;
    std::call_once(prepared, [] {
        folder = std::make_unique<test::TempDir>();
        files = MakeArticleStore(folder->path(), "");
        if (Server().Ready()) {
            EmptyServerTables();
            server = MakeArticleStore(folder->path(), Server().ConnectionString());
            (void)server->RecordAddress(NextAddress());  // the tables
        }
    });
    const int store = static_cast<int>(state.range(0));
    if (store > 0 && !server) {
        state.SkipWithError(Server().Error().c_str());
        return;
    }
    for (auto _ : state) {
        const std::string address = NextAddress();
        const bool recorded = store == 0   ? files->RecordAddress(address) == RecordOutcome::New
                              : store == 1 ? server->RecordAddress(address) == RecordOutcome::New
                                           : RecordOpeningEachTime(Server().ConnectionString(), address) == 1;
        if (!recorded) {
            state.SkipWithError("an address was not recorded");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(store == 0   ? "SQLite file"
                   : store == 1 ? "server, kept connections"
                                : "server, opened each time");
}
BENCHMARK(BM_RecordAddress)->Arg(0)->Arg(1)->Arg(2)->Threads(1)->Threads(4)->UseRealTime();

#ifdef LANQUE_COLLECT_EXECUTABLE

void BM_CollectorProcesses(benchmark::State& state) {
    const int processes = static_cast<int>(state.range(0));
    if (!Server().Ready()) {
        state.SkipWithError(Server().Error().c_str());
        return;
    }
    services::ServiceConfig config;
    for (services::Service service : services::kAllServices) {
        config.ports[service] = 0;
        config.faults[service].latencyMs = kLatencyMs;
    }
    services::ServiceSet services;
    std::string error;
    if (!services.Start(config, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Each process its own program folder and its share of the keywords.
    std::vector<std::unique_ptr<test::TempDir>> folders;
    for (int p = 0; p < processes; ++p) {
        folders.push_back(std::make_unique<test::TempDir>());
        Text keywords;
        for (int k = p; k < kKeywords; k += processes) {
            keywords += "关键词" + std::to_string(k) + "\r\n";
        }
        test::WriteFileBytes(folders.back()->path() / "keywords.txt", keywords);
    }
    const std::string searchThreads = std::to_string(4 / processes);
    const std::string articleThreads = std::to_string(8 / processes);
    long long stored = 0;
    double seconds = 0;
    for (auto _ : state) {
        EmptyServerTables();
        const auto start = Clock::now();
        std::vector<std::unique_ptr<test::ChildProcess>> runs;
        for (const auto& folder : folders) {
            test::ChildOptions options;
            options.environment = services.EnvironmentLines();
            options.environment.push_back("LANQUE_DATABASE=" + GbkToUtf8(Server().ConnectionString()));
            options.workingFolder = folder->path();
            runs.push_back(std::make_unique<test::ChildProcess>(
                std::vector<std::string>{LANQUE_COLLECT_EXECUTABLE, "run", "--keywords", "keywords.txt",
                                         "--pages", "2", "--search-threads", searchThreads,
                                         "--article-threads", articleThreads, "--no-rewrite"},
                options));
        }
        for (auto& run : runs) {
            if (run->Wait(std::chrono::minutes(5)) != 0) {
                state.SkipWithError(("a collector failed: " + run->Errors()).c_str());
                return;
            }
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        OdbcDatabase db;
        db.Connect(Server().ConnectionString());
        stored += db.TableRowCount("\"Content\"");
        seconds += wall;
    }
    state.counters["articles"] = benchmark::Counter(static_cast<double>(stored) / state.iterations());
    state.counters["articles_per_second"] = benchmark::Counter(seconds > 0 ? stored / seconds : 0);
}
BENCHMARK(BM_CollectorProcesses)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

#endif

}  // namespace
