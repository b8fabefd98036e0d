// Article generation and batch rewriting against the reference services with 50 ms added to every reply.
//
// Batch: 200 files of 20 KB rewritten through "一键批量处理". Its ideal time is
//     200 x (median time of one upload done alone) / kBatchUploadThreads,
// the time the batch would take if the fixed pool of uploads overlapped perfectly; counter "ratio" is the
// batch's wall time over that ideal.
//
// Generation: a 20 KB article, 5 passes with the translation round trip. Its ideal time is
//     (sum of the wall times of the same 15 requests replayed with bare libcurl calls) + 5 x 500 ms,
// the pause each pass makes after its round trip being part of the command; "ratio" is the command's wall
// time over that ideal, so it shows what the command adds to the time its requests and pauses take.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "app/batch_commands.h"
#include "app/generation_command.h"
#include "app/generation_commands.h"
#include "generate/rewrite_client.h"
#include "generate/translation.h"
#include "http/curl_handle.h"
#include "services/service_set.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace lanque;
using Clock = std::chrono::steady_clock;

constexpr int kLatencyMs = 50;
constexpr int kBatchFiles = 200;
constexpr std::size_t kArticleBytes = 20 * 1024;
constexpr int kPasses = 5;
constexpr int kSoloUploads = 20;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// About 20 KB of GBK article text in paragraphs, with words the services rewrite and translate.
Text Article() {
    const Text paragraph = "我们的文章非常重要，因为搜索引擎优化需要原创内容，所以网站用户今天学习技术。\r\n";
    Text text;
    while (text.size() + paragraph.size() <= kArticleBytes) {
        text += paragraph;
    }
    return text;
}

struct Services {
    services::ServiceSet set;
    Endpoints endpoints;

    Services() {
        services::ServiceConfig config;
        config.faults[services::Service::Rewrite].latencyMs = kLatencyMs;
        config.faults[services::Service::Translate].latencyMs = kLatencyMs;
        std::string error;
        if (!set.Start(config, error)) {
            return;
        }
        endpoints.rewrite = set.Base(services::Service::Rewrite);
        endpoints.translate = set.Base(services::Service::Translate);
    }
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One POST of the body with a bare libcurl call; its wall time in seconds.
double BarePost(const std::string& url, const std::string& body) {
    std::string reply;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const auto start = Clock::now();
    curl_easy_perform(curl);
    const double seconds = SecondsSince(start);
    curl_easy_cleanup(curl);
    return seconds;
}

void BM_BatchRewrite(benchmark::State& state) {
    EnsureCurlReady();
    Services services;
    test::TempDir folder;
    const fs::path sources = folder.path() / "sources";
    const fs::path outputs = folder.path() / "outputs";
    fs::create_directories(sources);
    fs::create_directories(outputs);
    const Text article = Article();
    std::vector<fs::path> files;
    for (int k = 0; k < kBatchFiles; ++k) {
        files.push_back(sources / ("article" + std::to_string(k) + ".txt"));
        test::WriteFileBytes(files.back(), article);
    }
    std::vector<double> solo;
    for (int k = 0; k < kSoloUploads; ++k) {
        const auto start = Clock::now();
        if (RewriteFile(services.endpoints, files[0], outputs) != RewriteOutcome::Written) {
            state.SkipWithError("an upload failed");
            return;
        }
        solo.push_back(SecondsSince(start));
    }
    const double ideal = kBatchFiles * Median(solo) / static_cast<double>(kBatchUploadThreads);

    auto context = MakeAppContext(folder.path(), services.endpoints);
    auto commands = InstallGenerationCommands(context);
    commands->Batch()->SetBatchFiles(files);
    commands->Batch()->SetBatchSaveFolder(outputs);
    std::vector<double> walls;
    for (auto _ : state) {
        const auto start = Clock::now();
        context->board.Click(kStartBatchButton);
        commands->WaitUntilIdle();
        walls.push_back(SecondsSince(start));
        state.SetIterationTime(walls.back());
    }
    if (context->board.GetText(kLogBox).find("失败0个") == Text::npos) {
        state.SkipWithError("files failed");
    }
    state.counters["upload_ms"] = Median(solo) * 1e3;
    state.counters["ideal_s"] = ideal;
    state.counters["wall_s"] = Median(walls);
    state.counters["ratio"] = Median(walls) / ideal;
}

void BM_GenerateWithRoundTrip(benchmark::State& state) {
    EnsureCurlReady();
    Services services;
    test::TempDir folder;
    const Text article = Article();

    // The same requests as the command sends, replayed bare.
    const Text english = Translate(services.endpoints, article, Direction::ChineseToEnglish);
    const Text chinese = Translate(services.endpoints, english, Direction::EnglishToChinese);
    const Text packed = PackText(chinese);
    const std::vector<std::pair<std::string, std::string>> requests = {
        {TranslationAddress(services.endpoints, Direction::ChineseToEnglish, MakeToken(article)),
         TranslationBody(article)},
        {TranslationAddress(services.endpoints, Direction::EnglishToChinese, MakeToken(english)),
         TranslationBody(english)},
        {RewriteAddress(services.endpoints),
         FormBody(kGenerationUser, packed, MakeSign(kGenerationSecret, packed))},
    };

    auto context = MakeAppContext(folder.path(), services.endpoints);
    context->board.SetText(kSourceBox, article);
    context->board.SetText(kPassCountBox, std::to_string(kPasses));
    context->board.SetChecked(kRoundTripBox, true);
    std::vector<double> walls;
    std::vector<double> ideals;
    for (auto _ : state) {
        double requestSeconds = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (const auto& [url, body] : requests) {
                requestSeconds += BarePost(url, body);
            }
        }
        ideals.push_back(requestSeconds + kPasses * std::chrono::duration<double>(kRoundTripPause).count());
        const auto start = Clock::now();
        GenerateCommand(*context);
        walls.push_back(SecondsSince(start));
        state.SetIterationTime(walls.back());
    }
    if (context->board.GetText(kResultBox).empty() || context->board.GetText(kChineseBox) != chinese) {
        state.SkipWithError("the generation gave no result");
    }
    state.counters["requests_s"] = Median(ideals) - kPasses * 0.5;
    state.counters["ideal_s"] = Median(ideals);
    state.counters["wall_s"] = Median(walls);
    state.counters["ratio"] = Median(walls) / Median(ideals);
}

}  // namespace

BENCHMARK(BM_BatchRewrite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateWithRoundTrip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
