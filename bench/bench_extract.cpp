// The article extractor: pages per second over the shared English page set (each page decoded, parsed,
// scored and its body put together, as lanque-collect extract does), and the memory one 10 MB page takes.
// The set is read from $LANQUE_EXTRACTION_DATA (default: shared/extraction beside the project).
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "extract/article_extractor.h"
#include "extraction_pages.h"

namespace lanque {
namespace {

void EnglishSet(benchmark::State& state) {
    const std::vector<Bytes> pages = bench::ExtractionPages({"en"});
    if (pages.empty()) {
        state.SkipWithError("no page set: set LANQUE_EXTRACTION_DATA to the folder holding en/");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& page : pages) {
            const ExtractedArticle article = ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
            benchmark::DoNotOptimize(article.body.data());
            bytes += page.size();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(EnglishSet)->Unit(benchmark::kMillisecond);

// A news page of about 10 MB: navigation, a long article, and a long run of comments.
Bytes TenMegabytePage() {
    Bytes page =
        "<html><head><meta charset=\"utf-8\"><title>A long page</title></head><body><ul class=\"nav\">";
    for (int i = 0; i < 200; ++i)
        page +=
            "<li><a href=\"/section/" + std::to_string(i) + "\">Section " + std::to_string(i) + "</a></li>";
    page += "</ul><article><h1>A long page</h1>";
    for (int i = 0; page.size() < 4'000'000; ++i)
        page += "<p>Paragraph " + std::to_string(i) +
                " of the article, with commas, clauses and a full stop, long enough to read as text. "
                "\xE6\x96\x87\xE7\xAB\xA0\xE7\x9A\x84\xE6\xAE\xB5\xE8\x90\xBD\xE3\x80\x82</p>";
    page += "</article><div id=\"comments\">";
    for (int i = 0; page.size() < 10'000'000; ++i)
        page += "<div class=\"comment\"><a href=\"/user/" + std::to_string(i) + "\">user</a><p>Comment " +
                std::to_string(i) + ", agreeing with the article.</p></div>";
    return page + "</div></body></html>";
}

// Resident set size figures of this process from /proc, in bytes: "VmHWM" (the peak) or "VmRSS".
double ProcessMemory(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return 0;
}

// The peak is reset before each page (writing 5 to clear_refs), so the counters show what the page took
// above what the process already held.
void TenMegabytePeakMemory(benchmark::State& state) {
    const Bytes page = TenMegabytePage();
    double added = 0;
    double peak = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = ProcessMemory("VmRSS");
        const ExtractedArticle article = ExtractPageArticle({page, "", ""}, TextEncoding::Utf8);
        benchmark::DoNotOptimize(article.body.data());
        peak = ProcessMemory("VmHWM");
        added = std::max(added, peak - before);
    }
    state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
    state.counters["process_peak_MB"] = peak / 1e6;
    state.counters["added_by_page_MB"] = added / 1e6;
}
BENCHMARK(TenMegabytePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace lanque
