#pragma once

#include <filesystem>
#include <memory>

#include "app/activity_log.h"
#include "app/board_settings.h"
#include "app/control_board.h"
#include "app/desktop.h"
#include "app/globals.h"
#include "app/keyword_list.h"
#include "app/window_design.h"
#include "db/article_store.h"
#include "http/endpoints.h"

namespace lanque {

// Everything the commands and the workers of one program run share: the program folder F, the
// outside services, the window's controls and keyword list, the global objects, the activity log, the
// desktop and where the collector's tables live. Made once at start-up and handed around by shared pointer;
// work that may outlive the window (the dispatcher, pool tasks, batch uploads) keeps its own copy of the
// pointer, so nothing it touches is freed under it.
struct AppContext {
    // databaseConnection: an ODBC connection string naming a shared database server; empty keeps the
    // SQLite files under the program folder.
    AppContext(std::filesystem::path programFolder, Endpoints services, std::shared_ptr<Desktop> desktopSeam,
               const Text& databaseConnection = {});
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const std::filesystem::path folder;  // program folder F, a native (UTF-8) path
    const Endpoints endpoints;
    const WindowDesign design;
    ControlBoard board;
    // What the engine reads of the user's settings: the board's controls, read live. A front end
    // without a window puts fixed values here before it starts a run.
    std::shared_ptr<const EngineSettings> settings;
    KeywordList keywords;
    // Created with the context and never replaced; DestroyGlobals at exit stops the work without
    // waiting, and the objects go with the last holder of the context.
    const std::shared_ptr<Globals> globals;
    ActivityLog log;
    const std::shared_ptr<Desktop> desktop;
    // The files under F, or the server; a server that cannot be reached writes "数据库连接失败: …" to the
    // log. A job run puts the store of its claimed keyword over it before its first run.
    std::shared_ptr<ArticleStore> database;
};

// A context with the globals created (CreateGlobals) and the desktop given, or NoDesktop when none.
std::shared_ptr<AppContext> MakeAppContext(std::filesystem::path programFolder, Endpoints endpoints,
                                           std::shared_ptr<Desktop> desktop = nullptr,
                                           const Text& databaseConnection = {});

}  // namespace lanque
