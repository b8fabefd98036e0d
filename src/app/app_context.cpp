#include "app/app_context.h"

#include <utility>

namespace lanque {

namespace {

std::shared_ptr<ArticleStore> ReportingTo(ActivityLog& log, const std::filesystem::path& folder,
                                          const Text& connection) {
    return MakeArticleStore(folder, connection, {}, [&log](const Text& line) { log.LogLine(line); });
}

}  // namespace

AppContext::AppContext(std::filesystem::path programFolder, Endpoints services,
                       std::shared_ptr<Desktop> desktopSeam, const Text& databaseConnection)
    : folder(std::move(programFolder)),
      endpoints(std::move(services)),
      design(endpoints),
      board(design),
      settings(std::make_shared<BoardSettings>(board)),
      globals(CreateGlobals()),
      log(board, globals->LogLock),
      desktop(desktopSeam ? std::move(desktopSeam) : std::make_shared<NoDesktop>()),
      database(ReportingTo(log, folder, databaseConnection)) {}

std::shared_ptr<AppContext> MakeAppContext(std::filesystem::path programFolder, Endpoints endpoints,
                                           std::shared_ptr<Desktop> desktop, const Text& databaseConnection) {
    return std::make_shared<AppContext>(std::move(programFolder), std::move(endpoints), std::move(desktop),
                                        databaseConnection);
}

}  // namespace lanque
