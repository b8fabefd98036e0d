#include "app/window_commands.h"

#include "settings/board_settings.h"

namespace lanque {

namespace {

// Translation on: rewriting checked and locked; translation off: rewriting checked, free to change.
void Couple(ControlBoard& board) {
    const bool translate = board.IsChecked(kTranslateBox);
    board.SetChecked(kRewriteBox, true);
    board.SetEnabled(kRewriteBox, !translate);
}

}  // namespace

void InstallWindowCommands(const std::shared_ptr<AppContext>& context) {
    // The handlers live in the context's own board, so the context outlives every call of them.
    AppContext* app = context.get();
    app->board.SetClickHandler("按钮5", [app] { app->desktop->OpenAddress(app->engine.endpoints.site); });
    app->board.SetClickHandler("按钮6", [app] { app->desktop->OpenAddress(app->engine.endpoints.apiDocs); });
    app->board.SetClickHandler(kTranslateBox, [app] { Couple(app->board); });
}

void ApplyRestoredCoupling(ControlBoard& board) {
    if (board.IsChecked(kTranslateBox)) {
        Couple(board);
    }
}

}  // namespace lanque
