#pragma once

#include <filesystem>
#include <memory>

#include "app/activity_log.h"
#include "app/desktop.h"
#include "collect/engine_context.h"
#include "controls/control_board.h"
#include "controls/keyword_list.h"
#include "controls/window_design.h"
#include "settings/board_settings.h"

namespace lanque {

// Everything the window's commands and the engine's workers share for one program run: the window's
// controls and keyword list, the activity log, the desktop, and the engine's context over them (the program
// folder, the outside services, the global objects, the settings read from the controls, and where the
// collector's tables live). Made once at start-up and handed around by shared pointer; work that may
// outlive the window (the dispatcher, pool tasks, batch uploads) keeps its own copy of the pointer (or of
// EngineOf's, which shares it), so nothing it touches is freed under it.
struct AppContext {
    // databaseConnection: an ODBC connection string naming a shared database server; empty keeps the
    // SQLite files under the program folder.
    AppContext(std::filesystem::path programFolder, Endpoints services, std::shared_ptr<Desktop> desktopSeam,
               const Text& databaseConnection = {});
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const WindowDesign design;
    ControlBoard board;
    KeywordList keywords;
    ActivityLog log;
    const std::shared_ptr<Desktop> desktop;
    // The settings are the board's controls, read live; a server that cannot be reached writes
    // "数据库连接失败: …" to the log.
    EngineContext engine;

private:
    AppContext(std::filesystem::path programFolder, Endpoints services, std::shared_ptr<Desktop> desktopSeam,
               const Text& databaseConnection, std::shared_ptr<Globals> globals);
};

// The engine's part of the context, sharing the context's lifetime.
inline std::shared_ptr<EngineContext> EngineOf(const std::shared_ptr<AppContext>& context) {
    return {context, &context->engine};
}

// A context with the globals created (CreateGlobals) and the desktop given, or NoDesktop when none.
std::shared_ptr<AppContext> MakeAppContext(std::filesystem::path programFolder, Endpoints endpoints,
                                           std::shared_ptr<Desktop> desktop = nullptr,
                                           const Text& databaseConnection = {});

}  // namespace lanque
