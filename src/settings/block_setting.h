#pragma once

#include <filesystem>

#include "generate/engine_settings.h"
#include "settings/ini_file.h"

namespace lanque {

// The keys of section "设置" in F/data/setsoft.ini that steer the handling of blocked search pages; the
// window never writes them itself. "拦截标记": the texts of the engine's verification page, separated by
// "|"; "拦截首次等待毫秒" and "拦截最长等待毫秒": the back-off's first and longest wait; "拦截重试次数": the
// blocks of one page before it is left for the next run. A missing, empty or unreadable value keeps
// the default.
inline constexpr const char* kBlockMarkersKey = "拦截标记";
inline constexpr const char* kBlockFirstWaitKey = "拦截首次等待毫秒";
inline constexpr const char* kBlockLongestWaitKey = "拦截最长等待毫秒";
inline constexpr const char* kBlockTriesKey = "拦截重试次数";

BlockHandling BlockHandlingOf(const IniFile& settings);
// The handling in force for the program folder F.
BlockHandling BlockHandlingFor(const std::filesystem::path& programFolder);

}  // namespace lanque
