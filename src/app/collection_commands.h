#pragma once

#include <memory>

#include "app/app_context.h"
#include "collect/article_worker.h"
#include "collect/collection_control.h"

namespace lanque {

// Registers the collection buttons on the context's board: "按钮_启动" and "按钮_暂停", and the
// maintenance buttons "按钮_打开保存路径", "按钮_清空链接表" and "按钮_清空所有库文件". Returns the
// controller a front end keeps: the current run's tally for progress, and ReleaseAtExit for the
// program's end. Each new address is handed to articleTask (the program's own article task unless a
// test gives another).
std::shared_ptr<CollectionController> InstallCollectionCommands(const std::shared_ptr<AppContext>& context,
                                                                ArticleTask articleTask = RunArticleTask);

}  // namespace lanque
