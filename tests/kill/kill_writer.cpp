// One kind of the program's file writes, over and over, for a test that kills this process with SIGKILL at a
// random moment and then reads what is left.
//   kill_writer reference KIND FOLDER  writes version 0 into the program folder FOLDER/0 and version 1 into
//                                      FOLDER/1, then prints the files written, relative to the program
//                                      folder, one a line
//   kill_writer loop KIND FOLDER       writes version 0 into the program folder FOLDER, prints
//                                      "MICROSECONDS ready" (how long that write took), then writes versions
//                                      1, 0, 1, ... until it is killed; a failed write ends it with status 1
// KIND: list (the keyword list's two files), controls (the window's settings file), batch (a batch rewrite's
// output file, through the reference rewriting service in this process), result (a rewritten article's text
// file, stored with its row).
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/batch_commands.h"
#include "collect/result_storage.h"
#include "controls/control_board.h"
#include "controls/keyword_list.h"
#include "controls/window_design.h"
#include "http/endpoints.h"
#include "services/service_set.h"
#include "settings/control_state_file.h"
#include "settings/list_files.h"

namespace {

namespace fs = std::filesystem;
using lanque::Text;

// A GBK text of the given number of repetitions of a two-character word; the versions differ in word and
// length, so a file made of pieces of both matches neither.
Text Repeated(const Text& word, int times) {
    Text text;
    text.reserve(word.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        text += word;
    }
    return text;
}

Text VersionText(int version, int times) {
    return version == 0 ? Repeated("旧文", times) : Repeated("新字", times * 2 / 3);
}

class Writer {
public:
    explicit Writer(fs::path folder) : m_folder(std::move(folder)) {}
    virtual ~Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    virtual bool Write(int version) = 0;
    // The files a write replaces, relative to the program folder.
    virtual std::vector<fs::path> Files() const = 0;

protected:
    fs::path m_folder;
};

class ListWriter : public Writer {
public:
    using Writer::Writer;
    bool Write(int version) override {
        const int count = version == 0 ? 20000 : 13000;
        std::vector<lanque::KeywordRow> rows;
        rows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            rows.push_back({std::to_string(i + 1),
                            "关键词" + std::to_string(version) + "-" + std::to_string(i),
                            version == 0 ? "" : "完成", (i + version) % 2, 0});
        }
        m_list.ReplaceRows(std::move(rows));
        return lanque::SaveListRows(m_list, m_folder);
    }
    std::vector<fs::path> Files() const override {
        return {fs::relative(lanque::ListItemFile(m_folder), m_folder),
                fs::relative(lanque::ListCheckFile(m_folder), m_folder)};
    }

private:
    lanque::KeywordList m_list;
};

class ControlsWriter : public Writer {
public:
    using Writer::Writer;
    bool Write(int version) override {
        m_board.SetText("编辑框_User伪原创", VersionText(version, 150000));
        m_board.SetChecked("选择框5", version == 1);
        return lanque::SaveControlState(m_board, m_design, m_folder, lanque::MainWindowExclusions());
    }
    std::vector<fs::path> Files() const override {
        return {fs::relative(lanque::ControlStateFile(m_folder), m_folder)};
    }

private:
    lanque::WindowDesign m_design{lanque::Endpoints::Defaults()};
    lanque::ControlBoard m_board{m_design};
};

// Two sources of the same name in two folders, rewritten in turn into one output folder.
class BatchWriter : public Writer {
public:
    explicit BatchWriter(fs::path folder) : Writer(std::move(folder)) {
        lanque::services::ServiceConfig config;
        config.ports[lanque::services::Service::Rewrite] = 0;
        std::string error;
        if (!m_services.Start(config, error)) {
            std::cerr << "kill_writer: " << error << "\n";
        }
        m_endpoints.rewrite = m_services.Base(lanque::services::Service::Rewrite);
        for (int version : {0, 1}) {
            fs::create_directories(Source(version).parent_path());
            // The sources are the writer's input, not what the test reads: written plainly.
            const Text text = VersionText(version, 30000);
            std::FILE* file = std::fopen(Source(version).c_str(), "wb");
            if (file) {
                std::fwrite(text.data(), 1, text.size(), file);
                std::fclose(file);
            }
        }
        fs::create_directories(m_folder / "out");
    }
    bool Write(int version) override {
        return lanque::RewriteFile(m_endpoints, Source(version), m_folder / "out") ==
               lanque::RewriteOutcome::Written;
    }
    std::vector<fs::path> Files() const override { return {fs::path("out") / Source(0).filename()}; }

private:
    fs::path Source(int version) const {
        return m_folder / "sources" / std::to_string(version) / "article.txt";
    }

    lanque::services::ServiceSet m_services;
    lanque::Endpoints m_endpoints = lanque::Endpoints::Defaults();
};

// A rewritten article with a text file, stored again and again under the same title.
class ResultWriter : public Writer {
public:
    explicit ResultWriter(fs::path folder)
        : Writer(folder),
          m_context(lanque::MakeAppContext(std::move(folder), lanque::Endpoints::Defaults())) {
        m_context->board.SetChecked(lanque::kSaveTextFileBox, true);
    }
    bool Write(int version) override {
        lanque::ArticleRecord record{.keyword = kKeyword,
                                     .title = "原标题",
                                     .body = "原文",
                                     .processedTitle = kTitle,
                                     .processedBody = VersionText(version, 10000),
                                     .address = "http://127.0.0.1/s?id=1"};
        return lanque::StoreResult(m_context->engine, record, lanque::ArticleForm::Rewritten) ==
               lanque::StoreOutcome::Stored;
    }
    std::vector<fs::path> Files() const override {
        return {fs::relative(lanque::ArticleFilePath(m_folder, kKeyword, kTitle), m_folder)};
    }

private:
    static constexpr const char* kKeyword = "关键词";
    static constexpr const char* kTitle = "标题";
    std::shared_ptr<lanque::AppContext> m_context;
};

std::unique_ptr<Writer> MakeWriter(const std::string& kind, const fs::path& folder) {
    fs::create_directories(folder);
    if (kind == "list") {
        return std::make_unique<ListWriter>(folder);
    }
    if (kind == "controls") {
        return std::make_unique<ControlsWriter>(folder);
    }
    if (kind == "batch") {
        return std::make_unique<BatchWriter>(folder);
    }
    if (kind == "result") {
        return std::make_unique<ResultWriter>(folder);
    }
    return nullptr;
}

int Reference(const std::string& kind, const fs::path& folder) {
    for (int version : {0, 1}) {
        std::unique_ptr<Writer> writer = MakeWriter(kind, folder / std::to_string(version));
        if (!writer || !writer->Write(version)) {
            return 1;
        }
        if (version == 0) {
            for (const fs::path& file : writer->Files()) {
                std::cout << file.string() << "\n";
            }
        }
    }
    return 0;
}

int Loop(const std::string& kind, const fs::path& folder) {
    std::unique_ptr<Writer> writer = MakeWriter(kind, folder);
    const auto start = std::chrono::steady_clock::now();
    if (!writer || !writer->Write(0)) {
        return 1;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::cout << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " ready" << std::endl;
    for (int version = 1;; version ^= 1) {
        if (!writer->Write(version)) {
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: kill_writer reference|loop list|controls|batch|result FOLDER\n";
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "reference") {
        return Reference(argv[2], argv[3]);
    }
    if (mode == "loop") {
        return Loop(argv[2], argv[3]);
    }
    return 2;
}
