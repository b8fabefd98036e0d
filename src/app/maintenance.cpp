/*
 * Runs the collector's three maintenance commands against the context: showing the database
 * folder, and, each only after a Yes to its confirmation, clearing the address table or deleting
 * the database folder, logging the outcome.
 */
#include "app/maintenance.h"

#include <system_error>

#include "db/database_files.h"

namespace lanque {

namespace {

constexpr const char* kConfirmTitle = "信息：";

}  // namespace

void OpenSaveFolder(AppContext& context) {
    const std::filesystem::path folder = DatabaseFolderPath(context.engine.folder);
    std::error_code error;
    // The error_code overload turns a missing or unreadable folder into false instead of an
    // exception.
    if (std::filesystem::is_directory(folder, error)) {
        context.desktop->ShowFolderSelected(folder.string());
    }
}

void ClearDuplicates(AppContext& context) {
    if (!context.desktop->AskYesNo(kConfirmTitle, "确定要清空链接表中所有记录？")) {
        return;
    }
    context.log.LogLine(ClearMessage(context.engine.database->ClearAddresses()));
}

void DeleteLibraryFiles(AppContext& context) {
    if (!context.desktop->AskYesNo(kConfirmTitle, "确定要删除库中所有文件？")) {
        return;
    }
    const bool deleted = context.engine.database->DeleteDatabaseFolder();
    context.log.LogLine(deleted ? "库目录删除成功" : "库目录删除失败");
}

}  // namespace lanque
