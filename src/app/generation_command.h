#pragma once

#include <chrono>

#include "app/app_context.h"
#include "text/text.h"

// The generation behind "开始生成": the article of "编辑框2" sent to the rewriting service a chosen number
// of times, each pass optionally after the translation round trip; the last answer and its originality
// data shown in "编辑框3" and "编辑框4".
namespace lanque {

inline constexpr const char* kGenerateButton = "按钮1";
inline constexpr const char* kSourceBox = "编辑框2";
inline constexpr const char* kResultBox = "编辑框3";
inline constexpr const char* kOriginalityBox = "编辑框4";
inline constexpr const char* kPassCountBox = "编辑框5";
inline constexpr const char* kEnglishBox = "编辑框6";
inline constexpr const char* kChineseBox = "编辑框7";
inline constexpr const char* kRoundTripBox = "选择框3";

// The pause after each pass's round trip.
inline constexpr std::chrono::milliseconds kRoundTripPause{500};

// The whole command on the calling thread: clears "编辑框3", "编辑框6" and "编辑框7"; runs as many passes
// as "编辑框5" says (none for text without a number or below 1); then "编辑框4" gets the last reply's "ck"
// and "编辑框3" its "str" with every backslash-n made a line break. Each pass starts from the source
// article and reads "选择框3" anew.
void GenerateCommand(AppContext& context);

// "str" of a form reply as the result box shows it: every backslash followed by n becomes "\r\n".
Text ResultText(const Text& replyText);

}  // namespace lanque
