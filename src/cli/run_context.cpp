/*
 * Builds the windowless run context: the engine gets endpoints from the environment, fresh
 * globals, default fixed settings, and an article store whose lines go to the context's own log.
 */
#include "cli/run_context.h"

#include <utility>

namespace lanque {

// log and keywords are declared before engine, so both exist before the engine is handed them.
RunContext::RunContext(const std::filesystem::path& programFolder, const Text& databaseConnection,
                       LineLog::Output logOutput)
    : log(std::move(logOutput)),
      engine(programFolder, Endpoints::FromEnvironment(), CreateGlobals(),
             std::make_shared<FixedSettings>(SettingValues{}),
             MakeArticleStore(programFolder, databaseConnection, {},
                              [this](const Text& line) { log.LogLine(line); }),
             log, keywords) {}

std::shared_ptr<RunContext> MakeRunContext(const std::filesystem::path& programFolder,
                                           const Text& databaseConnection, LineLog::Output logOutput) {
    return std::make_shared<RunContext>(programFolder, databaseConnection, std::move(logOutput));
}

}  // namespace lanque
