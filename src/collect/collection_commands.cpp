#include "collect/collection_commands.h"

#include <utility>

#include "collect/maintenance.h"

namespace lanque {

namespace {

// A maintenance click: the command runs on the context while it still exists (the board that holds
// this handler belongs to the context, so it keeps only a weak hold).
std::function<void()> Maintenance(const std::weak_ptr<AppContext>& weak, void (*command)(AppContext&)) {
    return [weak, command] {
        if (const auto context = weak.lock()) {
            command(*context);
        }
    };
}

}  // namespace

std::shared_ptr<CollectionController> InstallCollectionCommands(const std::shared_ptr<AppContext>& context,
                                                                ArticleTask articleTask) {
    auto controller = std::make_shared<CollectionController>(context, std::move(articleTask));
    ControlBoard& board = context->board;
    board.SetClickHandler("按钮_启动", [controller] { controller->StartStopCommand(); });
    board.SetClickHandler("按钮_暂停", [controller] { controller->PauseCommand(); });
    board.SetClickHandler("按钮_打开保存路径", Maintenance(context, &OpenSaveFolder));
    board.SetClickHandler("按钮_清空链接表", Maintenance(context, &ClearDuplicates));
    board.SetClickHandler("按钮_清空所有库文件", Maintenance(context, &DeleteLibraryFiles));
    return controller;
}

}  // namespace lanque
