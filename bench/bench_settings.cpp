// The keyword list's long operations on 100 000 keywords: an import from text and from a UTF-8 file
// (reading and conversion included), and saving and restoring the list files. Each should stay well under
// half a second; the file side includes flushing both files to disk.
#include <string>

#include <benchmark/benchmark.h>

#include "app/keyword_commands.h"
#include "settings/list_files.h"
#include "support/test_support.h"
#include "text/encodings.h"

namespace lanque {
namespace {

constexpr int kKeywords = 100000;

// Lines shaped as users import them: a Chinese keyword with a number, sometimes a second field.
const Text& KeywordText() {
    static const Text text = [] {
        Text out;
        for (int i = 0; i < kKeywords; ++i) {
            out += "岚雀原创关键词" + std::to_string(i) + (i % 3 == 0 ? "----备注" : "") + "\r\n";
        }
        return out;
    }();
    return text;
}

void FillList(KeywordList& list) {
    list.Clear();
    ImportText(list, KeywordText());
    for (std::size_t i = 0; i < list.RowCount(); i += 2) {
        list.SetStatus(i, "已采集5页");
        list.SetCheckState(i, 0);
    }
}

void BM_ImportText(benchmark::State& state) {
    KeywordList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
        ImportText(list, KeywordText());
    }
    state.counters["rows"] = static_cast<double>(list.RowCount());
}

void BM_ImportUtf8File(benchmark::State& state) {
    test::TempDir dir;
    const auto file = dir.path() / "keywords.txt";
    test::WriteFileBytes(file, GbkToUtf8(KeywordText()));
    auto context = MakeAppContext(dir.path(), Endpoints::Defaults());
    for (auto _ : state) {
        state.PauseTiming();
        context->keywords.Clear();
        state.ResumeTiming();
        ImportKeywordFile(*context, file);
    }
    state.counters["rows"] = static_cast<double>(context->keywords.RowCount());
}

void BM_SaveListRows(benchmark::State& state) {
    test::TempDir dir;
    KeywordList list;
    FillList(list);
    for (auto _ : state) {
        if (!SaveListRows(list, dir.path())) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["item_file_bytes"] =
        static_cast<double>(std::filesystem::file_size(ListItemFile(dir.path())));
}

void BM_RestoreListRows(benchmark::State& state) {
    test::TempDir dir;
    KeywordList list;
    FillList(list);
    SaveListRows(list, dir.path());
    KeywordList restored;
    for (auto _ : state) {
        RestoreListRows(restored, dir.path());
    }
    state.counters["rows"] = static_cast<double>(restored.RowCount());
}

BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportUtf8File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveListRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreListRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanque
