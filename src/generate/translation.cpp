/*
 * Sends translation requests to endpoints.translate and reads the replies, then chains them into
 * the Chinese to English to Chinese round trip. An address is the direction's fixed query followed
 * by a token made from the same text the body carries. The reply is percent-decoded and parsed
 * into a JsonDocument, and the first strings of its segments are joined. TranslateText finishes
 * the English direction before it starts the Chinese one, and feeds the English output into it.
 * Each direction is retried through WithRetries, with a wait that the caller can supply.
 */
#include "generate/translation.h"

#include <string>
#include <thread>
#include <utility>

#include "http/http_client.h"
#include "http/proxy_signature.h"
#include "script/token.h"
#include "text/encodings.h"

namespace lanque {

namespace {

// Both queries end in "tk=", so the token appended after them becomes its value. The Chinese query
// also names UTF-8 for input and output.
constexpr std::string_view kToEnglishQuery =
    "client=webapp&sl=auto&tl=en&hl=zh-CN&dt=at&dt=bd&dt=ex&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t&dt=gt"
    "&otf=2&ssel=0&tsel=0&kc=1&tk=";
constexpr std::string_view kToChineseQuery =
    "client=t&sl=en&tl=zh-CN&hl=zh-CN&dt=at&dt=bd&dt=ex&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t"
    "&ie=UTF-8&oe=UTF-8&source=bh&ssel=0&tsel=0&kc=1&tk=";

// Up to kTranslationAttempts calls of attempt until one gives text, waiting after each that gave none.
Text WithRetries(const std::function<Text()>& attempt, const RetryWait& wait) {
    for (int k = 0; k < kTranslationAttempts; ++k) {
        Text result = attempt();
        // Empty text is the only failure signal, so a reply that reads as empty also counts as a
        // failed attempt.
        if (!result.empty()) {
            return result;
        }
        // With three empty results the wait runs three times, 600 ms by default, before empty text
        // is returned.
        wait(kTranslationRetryWait);
    }
    return {};
}

// A POST of the query text; nothing else given.
HttpClientOptions TranslationRequest(const Text& text) {
    HttpClientOptions options;
    options.method = Method::Post;
    options.postText = TranslationBody(text);
    return options;
}

}  // namespace

Text MakeToken(std::string_view text) {
    return TokenOfText(text);
}

Text TranslationAddress(const Endpoints& endpoints, Direction direction, std::string_view token) {
    // A Direction built from an integer can hold other values, and those get no address.
    if (direction != Direction::ChineseToEnglish && direction != Direction::EnglishToChinese) {
        return {};
    }
    Text address = endpoints.translate + "/translate_a/single?";
    address.append(direction == Direction::ChineseToEnglish ? kToEnglishQuery : kToChineseQuery);
    address.append(token);
    return address;
}

Text TranslationBody(std::string_view text) {
    return "q=" + UrlEncode(text, {.keepUnreserved = true, .asUtf8 = true});
}

Text ReadTranslationReply(std::string_view reply, JsonDocument::Variant variant) {
    JsonDocument document(variant);
    document.Parse(UrlDecode(reply, {.fromUtf8 = true}));
    Text translation;
    // Example: a reply whose first element holds [["Hello",…],["world",…]] gives a count of 2. The
    // paths read are "[0][0][0]" and "[0][1][0]", and the result is "Helloworld".
    const int segments = document.Count("[0]");
    for (int k = 0; k < segments; ++k) {
        const Text path = "[0][" + std::to_string(k) + "][0]";
        // A segment whose first element is not a string (null, an elided member) adds nothing.
        if (document.TypeOf(path) == JsonDocument::kString) {
            translation += document.GetText(path);
        }
    }
    return translation;
}

Text Translate(const Endpoints& endpoints, const Text& text, Direction direction) {
    const Text address = TranslationAddress(endpoints, direction, MakeToken(text));
    if (address.empty()) {
        return {};
    }
    // The direct request reads the reply with the default Translation variant. The proxied one
    // uses General.
    return ReadTranslationReply(HttpClient(address, TranslationRequest(text)));
}

Text TranslateProxied(const Endpoints& endpoints, const EngineSettings& settings, const Text& text,
                      Direction direction) {
    const Text address = TranslationAddress(endpoints, direction, MakeToken(text));
    if (address.empty()) {
        return {};
    }
    HttpClientOptions options = TranslationRequest(text);
    // The settings are read now, so a change in the window applies from the next request.
    if (settings.TranslateThroughProxy()) {
        const ProxyOrder order = settings.Proxy();
        // The signature headers are built from the proxy order's number and secret, the request's
        // proxy option and endpoints.proxy.
        options.extraHeaders = ProxySignature(order.number, order.secret, options.proxy, endpoints.proxy);
    }
    const Text reply = ProxiedHttpClient(address, options);
    return ReadTranslationReply(reply, JsonDocument::Variant::General);
}

StepResult TranslateText(const Endpoints& endpoints, const EngineSettings& settings, const Text& text) {
    // This overload blocks the calling thread for each wait.
    return TranslateText(endpoints, settings, text,
                         [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); });
}

StepResult TranslateText(const Endpoints& endpoints, const EngineSettings& settings, const Text& text,
                         const RetryWait& wait) {
    const Text english = WithRetries(
        [&] { return TranslateProxied(endpoints, settings, text, Direction::ChineseToEnglish); }, wait);
    if (english.empty()) {
        return {StepOutcome::Failed, {}, kEnglishStepFailed};
    }
    Text chinese = WithRetries(
        [&] { return TranslateProxied(endpoints, settings, english, Direction::EnglishToChinese); }, wait);
    if (chinese.empty()) {
        return {StepOutcome::Failed, {}, kChineseStepFailed};
    }
    return {StepOutcome::Done, std::move(chinese), kChineseStepDone};
}

}  // namespace lanque
