// The window's costs: start-up to a shown window without a network, the GUI thread's share of one core
// while eight workers write the status column of 100 000 rows (1000 writes a second) and log, and the GUI
// thread's longest stall while "停止" is pressed with eight article tasks at work.
// Run under a display (xvfb-run) or QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <time.h>

#include "app/app_context.h"
#include "collect/collection_control.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "services/service_set.h"
#include "settings/list_files.h"
#include "support/test_support.h"

namespace lanque {
namespace {

QApplication& Application() {
    static int argc = 1;
    static char name[] = "bench_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

Endpoints Unreachable() {
    Endpoints endpoints = Endpoints::Defaults();
    for (Text* address : {&endpoints.rewrite, &endpoints.translate, &endpoints.search, &endpoints.article,
                          &endpoints.notice, &endpoints.site, &endpoints.homePage, &endpoints.apiDocs}) {
        *address = "http://127.0.0.1:9/";
    }
    endpoints.proxy = "127.0.0.1:9";
    return endpoints;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

std::vector<KeywordRow> NumberedRows(std::size_t count) {
    std::vector<KeywordRow> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i] = {std::to_string(i + 1), "关键词" + std::to_string(i), "", 1, 0};
    }
    return rows;
}

// Argument: the rows the list files hold from the run before.
void BM_StartToShownWindow(benchmark::State& state) {
    Application();
    test::TempDir folder;
    {
        KeywordList saved;
        saved.AppendRows(NumberedRows(static_cast<std::size_t>(state.range(0))));
        SaveListRows(saved, folder.path());
    }
    for (auto _ : state) {
        Program program({.folder = folder.path(), .endpoints = Unreachable()});
        if (!QTest::qWaitForWindowExposed(&program.Window())) {
            state.SkipWithError("window not shown");
        }
    }
}
BENCHMARK(BM_StartToShownWindow)
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_GuiThreadUnderStatusWrites(benchmark::State& state) {
    Application();
    constexpr std::size_t kRows = 100000;
    constexpr int kWorkers = 8;
    constexpr int kWritesPerSecond = 1000;
    constexpr auto kRun = std::chrono::seconds(3);
    auto context = MakeAppContext(test::TempDir().path(), Unreachable());
    context->keywords.AppendRows(NumberedRows(kRows));
    MainWindow window(context);
    window.SelectTab(kStartTab);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("window not shown");
    }
    double share = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                const auto pause = std::chrono::microseconds(1000000 * kWorkers / kWritesPerSecond);
                auto next = std::chrono::steady_clock::now();
                for (std::size_t n = 0; !stop; ++n) {
                    const std::size_t row = (n * kWorkers + w) % 40;  // the rows on screen
                    context->keywords.SetStatus(row, "第" + std::to_string(n) + "页采集完成");
                    if (n % 10 == 0) {
                        context->log.LogLine("关键词" + std::to_string(row) + "第" + std::to_string(n) +
                                             "页");
                    }
                    next += pause;
                    std::this_thread::sleep_until(next);
                }
            });
        }
        const double cpuBefore = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;  // the window's own event loop, as the program runs it
        QTimer::singleShot(kRun, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        for (std::thread& worker : workers) {
            worker.join();
        }
        share = cpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["gui_cpu_share"] = share;
}
BENCHMARK(BM_GuiThreadUnderStatusWrites)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// Runs the window's event loop until done() holds or the bound passes; the longest time between two
// ticks of a 1 ms timer meanwhile, that is, the longest the GUI thread did not process its events.
template <class Done>
std::chrono::duration<double, std::milli> LongestStallUntil(Done done, std::chrono::seconds bound) {
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::milli> longest{0};
    auto last = Clock::now();
    const auto end = last + bound;
    QTimer ticks;
    QEventLoop loop;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max<std::chrono::duration<double, std::milli>>(longest, now - last);
        last = now;
        if (done() || now > end) {
            loop.quit();
        }
    });
    ticks.start(1);
    loop.exec();
    return longest;
}

// "停止" pressed on the window while eight article tasks wait for slow article pages (1 s each): the
// longest the GUI thread went without processing its events from the press until the run is idle.
void BM_GuiThreadStallDuringStop(benchmark::State& state) {
    Application();
    services::ServiceConfig config;
    config.faults[services::Service::Article].latencyMs = 1000;
    services::ServiceSet services;
    std::string error;
    if (!services.Start(config, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Endpoints endpoints = Unreachable();
    endpoints.search = services.Base(services::Service::Search);
    endpoints.article = services.Base(services::Service::Article);
    double stallMs = 0;
    double runningStallMs = 0;
    for (auto _ : state) {
        test::TempDir folder;
        Program program({.folder = folder.path(), .endpoints = endpoints});
        const std::shared_ptr<AppContext> context = program.Context();
        context->keywords.AppendRows(NumberedRows(4));
        context->board.SetText("编辑框_Page", "1");
        context->board.SetText("编辑框_文章线程", "8");
        context->board.Click("按钮_启动");
        // The same measure while the run is at work and nothing is pressed: what the machine alone costs.
        runningStallMs =
            LongestStallUntil([&] { return context->engine.globals->ArticlePool.BusyTasks() >= 8; },
                              std::chrono::seconds(30))
                .count();
        if (context->engine.globals->ArticlePool.BusyTasks() < 8) {
            state.SkipWithError("the article tasks did not get busy");
            break;
        }
        const auto press = std::chrono::steady_clock::now();
        context->board.Click("按钮_启动");
        const double clickMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - press).count();
        const double loopMs =
            LongestStallUntil([&] { return program.Collection()->State() == RunState::Idle; },
                              std::chrono::seconds(60))
                .count();
        stallMs = std::max(clickMs, loopMs);
        program.ExitRoutine();
    }
    state.counters["longest_stall_ms"] = stallMs;
    state.counters["longest_stall_running_ms"] = runningStallMs;
}
BENCHMARK(BM_GuiThreadStallDuringStop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace lanque
