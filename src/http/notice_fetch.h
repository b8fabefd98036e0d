#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "http/request.h"
#include "text/text.h"

namespace lanque {

// The whole notice fetch may take this long, so the window opens quickly without a network.
inline constexpr std::chrono::milliseconds kNoticeTimeLimit{8000};
inline constexpr std::size_t kNoticeMaxBytes = std::size_t{1} << 20;

// The request the notice fetch sends: an empty POST to the address, with the agent, "Accept: */*" and the
// form Content-Type; no proxy, no redirect followed, certificates checked; timeLimit bounds the whole call
// and each of its phases.
HttpRequest NoticeRequest(std::string_view address, std::chrono::milliseconds timeLimit,
                          std::size_t maxBytes);

// Posts to the notice address and returns the reply body converted from UTF-8 to GB2312; empty on any
// failure (no connection, a time-out, a certificate that does not verify, a reply past maxBytes).
Text FetchNotice(std::string_view address, std::chrono::milliseconds timeLimit = kNoticeTimeLimit,
                 std::size_t maxBytes = kNoticeMaxBytes);

}  // namespace lanque
