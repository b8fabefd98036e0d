#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <utility>

#include "concurrency/globals.h"
#include "db/article_store.h"
#include "generate/engine_settings.h"
#include "http/endpoints.h"
#include "text/text.h"

// What the collector needs from the program around it, in its own terms: the window and lanque-collect
// each give it one, and the collector knows neither of them.
namespace lanque {

// Where the collector's log lines go: the window's log box, or a console.
class LogSink {
public:
    virtual ~LogSink() = default;
    // One line, without its time and line end: the sink adds what its medium needs.
    virtual void LogLine(const Text& message) = 0;
};

// The keywords of a run and where each one's progress is shown: the window's keyword list, or a front
// end's own rows. Rows are 0-based; a read of a row that does not exist gives the empty value.
class KeywordProgress {
public:
    virtual ~KeywordProgress() = default;
    virtual std::size_t RowCount() const = 0;
    // 1: the row takes part in collection; any other value: not.
    virtual int CheckState(std::size_t row) const = 0;
    virtual Text Keyword(std::size_t row) const = 0;
    // The row's status column, written as each result page is read. False when the row does not exist.
    virtual bool SetStatus(std::size_t row, const Text& status) = 0;
};

// Everything the collection's commands and workers share for one program run. Made once at start-up by
// the front end, which owns the sink and the keyword rows it refers to; work that may outlive the front
// end's window (the dispatcher, pool tasks) holds the context by a shared pointer that keeps the front end's
// parts alive with it.
struct EngineContext {
    EngineContext(std::filesystem::path programFolder, Endpoints services,
                  std::shared_ptr<Globals> globalObjects, std::shared_ptr<const EngineSettings> userSettings,
                  std::shared_ptr<ArticleStore> store, LogSink& logSink, KeywordProgress& keywordRows)
        : folder(std::move(programFolder)),
          endpoints(std::move(services)),
          globals(std::move(globalObjects)),
          settings(std::move(userSettings)),
          database(std::move(store)),
          log(logSink),
          keywords(keywordRows) {}
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    const std::filesystem::path folder;  // the program folder, a native (UTF-8) path
    const Endpoints endpoints;
    // Created with the context and never replaced; DestroyGlobals at exit stops the work without
    // waiting, and the objects go with the last holder of the context.
    const std::shared_ptr<Globals> globals;
    // The user's settings, read live by the window's; a front end without a window puts fixed values
    // here before it starts a run.
    std::shared_ptr<const EngineSettings> settings;
    // The files under the program folder, or the server. A job run puts the store of its claimed keyword
    // over it before its first run.
    std::shared_ptr<ArticleStore> database;
    LogSink& log;
    KeywordProgress& keywords;
};

}  // namespace lanque
