#include "app/window_commands.h"

namespace lanque {

void InstallWindowCommands(const std::shared_ptr<AppContext>& context) {
    // The handlers live in the context's own board, so the context outlives every call of them.
    AppContext* app = context.get();
    app->board.SetClickHandler("按钮5", [app] { app->desktop->OpenAddress(app->endpoints.site); });
    app->board.SetClickHandler("按钮6", [app] { app->desktop->OpenAddress(app->endpoints.apiDocs); });
    app->board.SetClickHandler("选择框_启用中英转换", [app] {
        const bool translate = app->board.IsChecked("选择框_启用中英转换");
        app->board.SetChecked("选择框_启用伪原创", true);
        app->board.SetEnabled("选择框_启用伪原创", !translate);
    });
}

}  // namespace lanque
