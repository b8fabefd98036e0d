#pragma once

#include <memory>

#include "app/app_context.h"
#include "generate/background_work.h"
#include "generate/batch_rewrite.h"

// The batch commands of the tab "原创生成": pick the files, pick the folder, start. While a batch runs,
// "按钮3" shows its progress; at the end one log line counts what was written and what failed.
namespace lanque {

inline constexpr const char* kPickFilesButton = "按钮2";
inline constexpr const char* kStartBatchButton = "按钮3";
inline constexpr const char* kPickFolderButton = "按钮4";
inline constexpr const char* kFolderBrowserTitle = "请选择路径";
inline constexpr const char* kNoSaveFolderMessage = "保存目录不能为空";

// "按钮2": the multi-select open dialog starting in the program folder; its answer (none when cancelled)
// becomes the batch's files.
void PickBatchFiles(AppContext& context, BatchState& state);
// "按钮4": the folder browser titled "请选择路径"; its answer (empty when cancelled) becomes the folder.
void PickBatchFolder(AppContext& context, BatchState& state);
// "按钮3": "保存目录不能为空" without a folder; nothing without files or while a batch runs; otherwise the
// batch starts on background threads and the call returns. True when a batch started.
bool StartBatch(const std::shared_ptr<AppContext>& context, const std::shared_ptr<BatchState>& state,
                BackgroundWork& work);

}  // namespace lanque
