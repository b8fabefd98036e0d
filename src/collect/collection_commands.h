#pragma once

#include <memory>

#include "collect/collection_control.h"

namespace lanque {

// Registers the collection buttons on the context's board: "按钮_启动" and "按钮_暂停". Returns the
// controller a front end keeps: the current run's tally for progress, and ReleaseAtExit for the
// program's end. articleTask is what each new address is handed to.
std::shared_ptr<CollectionController> InstallCollectionCommands(const std::shared_ptr<AppContext>& context,
                                                                ArticleTask articleTask);

}  // namespace lanque
