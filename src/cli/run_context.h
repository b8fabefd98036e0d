#pragma once

#include <filesystem>
#include <memory>

#include "collect/engine_context.h"
#include "collect/line_log.h"
#include "controls/keyword_list.h"
#include "text/text.h"

// What a run of the collector needs without a window: a log whose lines go to the console, the keyword
// rows, and the engine's context over them. The front end puts the run's fixed settings in before it starts.
namespace lanque {

struct RunContext {
    // databaseConnection: an ODBC connection string naming a shared database server; empty keeps the
    // SQLite files under the program folder. A server that cannot be reached logs "数据库连接失败: …".
    RunContext(const std::filesystem::path& programFolder, const Text& databaseConnection,
               LineLog::Output logOutput);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    LineLog log;
    KeywordList keywords;
    EngineContext engine;
};

std::shared_ptr<RunContext> MakeRunContext(const std::filesystem::path& programFolder,
                                           const Text& databaseConnection, LineLog::Output logOutput);

// The engine's part of the context, sharing the context's lifetime.
inline std::shared_ptr<EngineContext> EngineOf(const std::shared_ptr<RunContext>& context) {
    return {context, &context->engine};
}

}  // namespace lanque
