#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "generate/engine_settings.h"
#include "generate/step_result.h"
#include "http/endpoints.h"
#include "script/json_document.h"
#include "text/text.h"

// The translation round trip: one request in either direction, sent direct or through the forwarding
// proxy, and the retrying round trip the article workers run. Every call builds its own request and
// document and reads the settings it needs at that moment, so any number of threads may call at once.
namespace lanque {

enum class Direction { ChineseToEnglish = 0, EnglishToChinese = 1 };

// The status texts of a round trip.
inline constexpr const char* kEnglishStepDone = "岚雀AI2.0 Y处理成功";
inline constexpr const char* kEnglishStepFailed = "岚雀AI2.0英处理失败";
inline constexpr const char* kChineseStepDone = "岚雀AI2.0 中 处理成功";
inline constexpr const char* kChineseStepFailed = "岚雀AI2.0中处理失败";

// Attempts per direction of a round trip, and the wait after each failed one.
inline constexpr int kTranslationAttempts = 3;
inline constexpr std::chrono::milliseconds kTranslationRetryWait{200};

// The "tk" value of a GBK query text.
Text MakeToken(std::string_view text);
// endpoints.translate + "/translate_a/single?" + the direction's query + token. Empty text for a value
// outside the two directions, so no request is sent for it.
Text TranslationAddress(const Endpoints& endpoints, Direction direction, std::string_view token);
// "q=" + the text as percent-encoded UTF-8, unreserved characters kept.
Text TranslationBody(std::string_view text);
// The translation in a reply: percent-escapes decoded, UTF-8 read as GBK, then the first element of every
// segment of the reply's first element joined without a separator; segments without a string add nothing.
// Empty text for a reply that is not JSON.
Text ReadTranslationReply(std::string_view reply,
                          JsonDocument::Variant variant = JsonDocument::Variant::Translation);

// One direct translation request; empty text on any failure.
Text Translate(const Endpoints& endpoints, const Text& text, Direction direction);
// The same request through the forwarding proxy, signed with the proxy order, while the settings say to
// translate through the proxy; direct otherwise. Empty text on any failure.
Text TranslateProxied(const Endpoints& endpoints, const EngineSettings& settings, const Text& text,
                      Direction direction);

// How a round trip waits between attempts; the program's wait keeps the window's events flowing.
using RetryWait = std::function<void(std::chrono::milliseconds)>;

// Chinese to English to Chinese through TranslateProxied, each direction tried up to three times with a
// wait after every failed attempt (the third included). Done with the Chinese text, or Failed with no
// output; the status is the status text of the step that ended it.
StepResult TranslateText(const Endpoints& endpoints, const EngineSettings& settings, const Text& text);
StepResult TranslateText(const Endpoints& endpoints, const EngineSettings& settings, const Text& text,
                         const RetryWait& wait);

}  // namespace lanque
