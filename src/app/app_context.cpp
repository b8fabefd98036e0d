/*
 * Builds the per-run AppContext. The public constructor creates the globals and delegates to the
 * private one. Members are built in declaration order: design, board, keywords, log, desktop,
 * engine. Board and log therefore exist before the engine, which gets references to log and
 * keywords.
 */
#include "app/app_context.h"

#include <utility>

namespace lanque {

namespace {

// The article store reports its lines through the log. The lambda holds a reference to the log,
// which is a member of the same AppContext and so lives as long as the context.
std::shared_ptr<ArticleStore> ReportingTo(ActivityLog& log, const std::filesystem::path& folder,
                                          const Text& connection) {
    return MakeArticleStore(folder, connection, {}, [&log](const Text& line) { log.LogLine(line); });
}

}  // namespace

AppContext::AppContext(std::filesystem::path programFolder, Endpoints services,
                       std::shared_ptr<Desktop> desktopSeam, const Text& databaseConnection)
    : AppContext(std::move(programFolder), std::move(services), std::move(desktopSeam), databaseConnection,
                 CreateGlobals()) {}

// globals->LogLock is read before globals is moved into the engine, which is the later member.
AppContext::AppContext(std::filesystem::path programFolder, Endpoints services,
                       std::shared_ptr<Desktop> desktopSeam, const Text& databaseConnection,
                       std::shared_ptr<Globals> globals)
    : design(services),
      board(design),
      log(board, globals->LogLock),
      desktop(desktopSeam ? std::move(desktopSeam) : std::make_shared<NoDesktop>()),
      engine(programFolder, std::move(services), std::move(globals), std::make_shared<BoardSettings>(board),
             ReportingTo(log, programFolder, databaseConnection), log, keywords) {}

// The desktop may be null here; the constructor then substitutes NoDesktop.
std::shared_ptr<AppContext> MakeAppContext(std::filesystem::path programFolder, Endpoints endpoints,
                                           std::shared_ptr<Desktop> desktop, const Text& databaseConnection) {
    return std::make_shared<AppContext>(std::move(programFolder), std::move(endpoints), std::move(desktop),
                                        databaseConnection);
}

}  // namespace lanque
