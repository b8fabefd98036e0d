#include "app/collection_commands.h"

#include <thread>
#include <utility>

#include "app/maintenance.h"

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

constexpr const char* kStartButton = "按钮_启动";
constexpr const char* kPauseButton = "按钮_暂停";

// The buttons show the run's state: "启动" when idle, "启动…" while the pools are made, "停止" while it
// runs, "正在停止" while it stops; "暂停" or, while paused, "继续". A button that must not be pressed in
// a state is disabled.
void ShowRunState(ControlBoard& board, RunState state) {
    switch (state) {
        case RunState::Idle:
            board.SetCaption(kStartButton, "启动");
            board.SetEnabled(kStartButton, true);
            break;
        case RunState::Starting:
            board.SetEnabled(kStartButton, false);
            board.SetCaption(kStartButton, "启动…");
            break;
        case RunState::Running:
            board.SetCaption(kStartButton, "停止");
            board.SetEnabled(kStartButton, true);
            board.SetCaption(kPauseButton, "暂停");
            board.SetEnabled(kPauseButton, true);
            break;
        case RunState::Paused:
            board.SetCaption(kPauseButton, "继续");
            break;
        case RunState::Stopping:
            board.SetEnabled(kStartButton, false);
            board.SetCaption(kStartButton, "正在停止");
            board.SetEnabled(kPauseButton, false);
            board.SetCaption(kPauseButton, "暂停");
            break;
    }
}

}  // namespace

std::shared_ptr<CollectionController> InstallCollectionCommands(const std::shared_ptr<AppContext>& context,
                                                                ArticleTask articleTask) {
    auto controller = std::make_shared<CollectionController>(EngineOf(context), std::move(articleTask));
    ControlBoard& board = context->board;
    // The board belongs to the context, which outlives the controller's status listeners.
    controller->Status().Subscribe([&board](RunState state) { ShowRunState(board, state); });
    board.SetClickHandler(kStartButton, [controller] {
        if (controller->State() == RunState::Idle) {
            [[maybe_unused]] const bool started = controller->Start();
            return;
        }
        // The stop waits for the article tasks at work, so it runs on a thread of its own and the window
        // goes on meanwhile; the buttons show "正在停止", disabled, until the run is idle again.
        std::thread([controller] { controller->Stop(); }).detach();
    });
    board.SetClickHandler(kPauseButton, [controller, &board] {
        switch (controller->State()) {
            case RunState::Running:
                controller->Pause();
                break;
            case RunState::Paused:
                controller->Resume();
                break;
            case RunState::Idle:
                // No run to hold: the caption alone changes, and the next start shows "暂停" again.
                board.SetCaption(kPauseButton, board.Caption(kPauseButton) == "暂停" ? "继续" : "暂停");
                break;
            case RunState::Starting:
            case RunState::Stopping:
                break;
        }
    });
    board.SetClickHandler("按钮_打开保存路径", Maintenance(context, &OpenSaveFolder));
    board.SetClickHandler("按钮_清空链接表", Maintenance(context, &ClearDuplicates));
    board.SetClickHandler("按钮_清空所有库文件", Maintenance(context, &DeleteLibraryFiles));
    return controller;
}

}  // namespace lanque
