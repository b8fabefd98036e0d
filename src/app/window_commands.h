#pragma once

#include <memory>

#include "app/app_context.h"

namespace lanque {

// The window's own click handlers on the control board: "按钮5" opens the program's web site and
// "按钮6" the rewriting service's API documentation in the default browser; a click on
// "选择框_启用中英转换" couples "选择框_启用伪原创" to it (translation on: rewriting checked and locked;
// translation off: rewriting still checked, but free to change).
void InstallWindowCommands(const std::shared_ptr<AppContext>& context);

// After the controls are restored at start-up: a restored checked "选择框_启用中英转换" leaves
// "选择框_启用伪原创" checked and locked, as its last click did before the restart.
void ApplyRestoredCoupling(ControlBoard& board);

}  // namespace lanque
