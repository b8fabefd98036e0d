#include "collect/collection_commands.h"

#include <utility>

namespace lanque {

std::shared_ptr<CollectionController> InstallCollectionCommands(const std::shared_ptr<AppContext>& context,
                                                                ArticleTask articleTask) {
    auto controller = std::make_shared<CollectionController>(context, std::move(articleTask));
    context->board.SetClickHandler("按钮_启动", [controller] { controller->StartStopCommand(); });
    context->board.SetClickHandler("按钮_暂停", [controller] { controller->PauseCommand(); });
    return controller;
}

}  // namespace lanque
