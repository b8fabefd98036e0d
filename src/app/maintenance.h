#pragma once

#include "app/app_context.h"

// The three commands that look after the collector's files under F/数据库文件. They run on the GUI thread
// when their buttons are clicked.
namespace lanque {

// Shows F/数据库文件 selected in the desktop's file manager; nothing when the folder does not exist.
void OpenSaveFolder(AppContext& context);
// After a Yes, empties the de-duplication table and logs the outcome.
void ClearDuplicates(AppContext& context);
// After a Yes, deletes F/数据库文件 with everything in it and logs "库目录删除成功" or "库目录删除失败".
// The deletion holds the database lock, so no database operation has a file open meanwhile; the
// next operation creates the files it needs again.
void DeleteLibraryFiles(AppContext& context);

}  // namespace lanque
