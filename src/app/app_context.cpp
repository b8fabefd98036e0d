#include "app/app_context.h"

#include <utility>

namespace lanque {

AppContext::AppContext(std::filesystem::path programFolder, Endpoints services,
                       std::shared_ptr<Desktop> desktopSeam)
    : folder(std::move(programFolder)),
      endpoints(std::move(services)),
      design(endpoints),
      board(design),
      globals(CreateGlobals()),
      log(board, globals->LogLock),
      desktop(desktopSeam ? std::move(desktopSeam) : std::make_shared<NoDesktop>()) {}

std::shared_ptr<AppContext> MakeAppContext(std::filesystem::path programFolder, Endpoints endpoints,
                                           std::shared_ptr<Desktop> desktop) {
    return std::make_shared<AppContext>(std::move(programFolder), std::move(endpoints), std::move(desktop));
}

}  // namespace lanque
