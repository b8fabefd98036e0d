// Whole collection runs from "启动" against the reference services with 50 ms added to every reply,
// rewriting on (the body through the rewriting service).
//
// The engine runs in a child process of its own, so that its CPU time and memory are measured without
// the services'; the parent serves and counts the requests.
//
// BM_CollectionRun: 20 keywords x 2 pages x 10 results, 4 search threads, 8 article threads. Its ideal
// time is what the thread counts and the latency allow when no thread ever waits for anything but its
// own replies:
//     search  = Q_search x L / S                     (every result page and link request, S threads)
//     article = (Q_article + Q_rewrite) x L / A      (every fetch and rewrite request, A threads)
//     ideal   = max(search + (1 + W) x L, article + 2 x L)
// with L the added latency, W = Q_rewrite / N the rewrite requests of one article (N articles): the last
// article found still needs its own fetch and rewrites, and the first cannot start before one page and
// one link are back. Q_* are the requests each service served. Counter "ratio" is wall time over ideal.
//
// BM_CollectionMemory: 2018 articles in one run (112 keywords x 2 pages); RSS when the first 200
// articles are done and after the run, and CPU time per article.
//
// Every new address and every stored article is one database commit, one at a time in the whole
// program ("db_op_ms" is one commit here, "db_bound_s" all of them in a row, roughly). The collector's
// files keep a write-ahead log, so a commit does not wait for the disk and the requests, not the
// commits, bound a run. The program folders are temporary folders under $LANQUE_TEST_TMP (else the
// system's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/collection_commands.h"
#include "db/article_store.h"
#include "services/service_set.h"
#include "support/test_support.h"

namespace {

using namespace lanque;
using Clock = std::chrono::steady_clock;
using services::Service;

constexpr int kLatencyMs = 50;

struct RunShape {
    int keywords;
    int pages;
    int searchThreads;
    int articleThreads;
    int sampleAfter;  // articles done when the early RSS is taken (0: none)
};

// What the child reports about its run.
struct RunFigures {
    double wallSeconds = 0;
    double databaseOpMs = 0;  // one recorded address on the same file system, before the run
    double cpuSeconds = 0;
    long peakRssKb = 0;
    long earlyRssKb = 0;  // when sampleAfter articles were done
    long endRssKb = 0;
    int articlesNew = 0;
    int stored = 0;
    int failed = 0;
    int pages = 0;
    bool ended = false;
};

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return 0;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The median time of one recorded address in a fresh program folder beside the run's: what the file
// system's syncs make a database operation cost here.
double DatabaseOpMs() {
    test::TempDir folder;
    const std::unique_ptr<ArticleStore> store = MakeArticleStore(folder.path(), "");
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        (void)store->RecordAddress("http://127.0.0.1/s?id=" + std::to_string(i));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

// The run, in the child: the window's settings, a press of "启动", the end of the run.
RunFigures Collect(const Endpoints& endpoints, const RunShape& shape) {
    RunFigures figures;
    figures.databaseOpMs = DatabaseOpMs();
    test::TempDir folder;
    auto context = MakeAppContext(folder.path(), endpoints);
    auto collector = InstallCollectionCommands(context);
    std::vector<KeywordRow> rows;
    for (int k = 0; k < shape.keywords; ++k) {
        rows.push_back(KeywordRow{std::to_string(k + 1), "关键词" + std::to_string(k + 1), "", 1});
    }
    context->keywords.AppendRows(rows);
    ControlBoard& board = context->board;
    board.SetText("编辑框_Page", std::to_string(shape.pages));
    board.SetText("编辑框_采集线程", std::to_string(shape.searchThreads));
    board.SetText("编辑框_文章线程", std::to_string(shape.articleThreads));
    board.SetChecked("选择框_启用伪原创", true);

    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    board.Click("按钮_启动");
    WorkerThread& dispatcher = context->engine.globals->DispatcherThread;
    // Only a run that samples its memory on the way looks in every 10 ms: those wake-ups are the
    // benchmark's CPU time, not the engine's.
    while (!dispatcher.Wait(shape.sampleAfter > 0 ? std::optional<int>(10) : std::nullopt)) {
        const auto tally = collector->Tally();
        if (shape.sampleAfter > 0 && figures.earlyRssKb == 0 && tally &&
            tally->stored + tally->failed >= shape.sampleAfter) {
            figures.earlyRssKb = StatusKb("VmRSS");
        }
    }
    figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpuSeconds = CpuSeconds() - cpuBefore;
    figures.endRssKb = StatusKb("VmRSS");
    figures.peakRssKb = StatusKb("VmHWM");
    const auto tally = collector->Tally();
    figures.articlesNew = tally->articlesNew;
    figures.stored = tally->stored;
    figures.failed = tally->failed;
    figures.pages = tally->pagesRead;
    figures.ended = board.Caption("按钮_启动") == "启动";
    return figures;
}

// Moves size bytes through read or write, however many calls it takes; false when the pipe breaks.
template <typename Call, typename Byte>
bool Transfer(Call call, int fd, Byte* data, size_t size) {
    while (size > 0) {
        const ssize_t n = call(fd, data, size);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
    return Transfer(&write, fd, static_cast<const char*>(data), size);
}

bool ReadAll(int fd, void* data, size_t size) {
    return Transfer(&read, fd, static_cast<char*>(data), size);
}

// Ports of the services, as the parent hands them to the child.
struct Ports {
    int rewrite, search, article;
};

struct ServedCounts {
    double search = 0, article = 0, rewrite = 0;
};

// Forks the engine's process before any thread exists, serves it, and collects its figures.
bool RunMeasured(const RunShape& shape, RunFigures& figures, ServedCounts& served) {
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        close(toChild[1]);
        close(toParent[0]);
        Ports ports{};
        if (!ReadAll(toChild[0], &ports, sizeof ports)) {
            _exit(1);
        }
        Endpoints endpoints = Endpoints::Defaults();
        const auto base = [](int port) { return "http://127.0.0.1:" + std::to_string(port); };
        endpoints.rewrite = base(ports.rewrite);
        endpoints.search = base(ports.search);
        endpoints.article = base(ports.article);
        const RunFigures result = Collect(endpoints, shape);
        _exit(WriteAll(toParent[1], &result, sizeof result) ? 0 : 1);
    }
    close(toChild[0]);
    close(toParent[1]);
    services::ServiceConfig config;
    for (Service service : {Service::Rewrite, Service::Search, Service::Article}) {
        config.faults[service].latencyMs = kLatencyMs;
    }
    services::ServiceSet set;
    std::string error;
    bool ok = set.Start(config, error);
    const Ports ports{set.Port(Service::Rewrite), set.Port(Service::Search), set.Port(Service::Article)};
    ok = ok && WriteAll(toChild[1], &ports, sizeof ports) && ReadAll(toParent[0], &figures, sizeof figures);
    served = {static_cast<double>(set.Served(Service::Search)),
              static_cast<double>(set.Served(Service::Article)),
              static_cast<double>(set.Served(Service::Rewrite))};
    set.Stop();
    close(toChild[1]);
    close(toParent[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Report(benchmark::State& state, const RunFigures& f) {
    const int done = f.stored + f.failed;
    state.counters["wall_s"] = f.wallSeconds;
    state.counters["articles"] = done;
    state.counters["articles_per_s"] = done / f.wallSeconds;
    state.counters["cpu_s"] = f.cpuSeconds;
    state.counters["cpu_ms_per_article"] = done > 0 ? f.cpuSeconds * 1e3 / done : 0;
    state.counters["peak_rss_mb"] = f.peakRssKb / 1024.0;
    // Every new address and every stored article commits once, one at a time in the whole program.
    state.counters["db_op_ms"] = f.databaseOpMs;
    state.counters["db_bound_s"] = (f.articlesNew + f.stored) * f.databaseOpMs / 1e3;
    if (!f.ended || done != f.articlesNew || f.failed != 0) {
        state.SkipWithError("the run did not end with every article stored");
    }
}

// Each iteration one measured run: its wall time as the iteration's time, the common counters, then
// the benchmark's own from its figures and the served requests.
void MeasureRuns(benchmark::State& state, const RunShape& shape,
                 const std::function<void(const RunFigures&, const ServedCounts&)>& counters) {
    for (auto _ : state) {
        RunFigures f;
        ServedCounts q;
        if (!RunMeasured(shape, f, q)) {
            state.SkipWithError("the measured run failed");
            return;
        }
        state.SetIterationTime(f.wallSeconds);
        Report(state, f);
        counters(f, q);
    }
}

void BM_CollectionRun(benchmark::State& state) {
    const RunShape shape{20, 2, 4, 8, 0};
    MeasureRuns(state, shape, [&](const RunFigures& f, const ServedCounts& q) {
        const double latency = kLatencyMs / 1000.0;
        const double perArticle = f.articlesNew > 0 ? q.rewrite / f.articlesNew : 0;
        const double search = q.search * latency / shape.searchThreads;
        const double article = (q.article + q.rewrite) * latency / shape.articleThreads;
        const double ideal = std::max(search + (1 + perArticle) * latency, article + 2 * latency);
        state.counters["requests_search"] = q.search;
        state.counters["requests_article"] = q.article;
        state.counters["requests_rewrite"] = q.rewrite;
        state.counters["ideal_s"] = ideal;
        state.counters["ratio"] = f.wallSeconds / ideal;
    });
}

void BM_CollectionMemory(benchmark::State& state) {
    MeasureRuns(state, {112, 2, 4, 8, 200}, [&](const RunFigures& f, const ServedCounts&) {
        state.counters["rss_after_200_mb"] = f.earlyRssKb / 1024.0;
        state.counters["rss_after_run_mb"] = f.endRssKb / 1024.0;
        state.counters["rss_growth"] = f.earlyRssKb > 0 ? static_cast<double>(f.endRssKb) / f.earlyRssKb : 0;
    });
}

}  // namespace

BENCHMARK(BM_CollectionRun)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
