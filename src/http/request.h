#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "http/header_helpers.h"
#include "http/transfer_limits.h"
#include "text/text.h"

// The one request core under every request function: a description of one request, the reply it got,
// and the function that runs it over one libcurl easy handle. Each request function is a preset: it turns
// its own arguments into a description by its own rules (headers, address, time-outs, certificate and
// cookie policy) and reads its outputs from the reply. Nothing is kept between requests.
namespace lanque {

enum class RedirectPolicy { Follow, Stop };

// Which certificates an https request checks.
enum class CertificateCheck {
    Verify,             // the site's and an https proxy's
    IgnoreSite,         // an https proxy's only
    IgnoreSiteAndProxy  // none
};

// How the cookies a reply sets are merged with the ones the request sent.
enum class CookieMerge {
    None,        // the reply's cookies alone
    KeepBlanks,  // MergeCookies
    Compact,     // MergeCookiesCompact: blanks removed from every value first
};

struct BasicCredentials {
    Text user;
    Text password;
};

// One request.
struct HttpRequest {
    Text url;  // the address libcurl is given; an empty one fails as BadAddress
    Method method = Method::Get;
    std::optional<Bytes> body;  // absent: no body at all; present: sent with any method, GET included
    // The header lines, "Name: value", in the order they go out after the Host line (and after the user
    // agent). A line with an empty value is sent empty; a line without a name, or holding CR, LF or NUL,
    // is not sent. libcurl adds no Accept, Content-Type, Expect or Proxy-Connection line of its own.
    std::vector<Text> headers;
    Text userAgent;  // sent right after Host unless a header line names the agent; empty: none
    // The cookies the request sends (their "Cookie" line is among the headers, where the preset's rules
    // put it) and how ReturnedCookies merges the reply's cookies with them.
    std::optional<Text> cookies;
    CookieMerge cookieMerge = CookieMerge::None;
    // "host:port" for every scheme; empty: no proxy at all, whatever the environment says. An https
    // address is tunnelled with CONNECT, which carries the Proxy-Authorization lines of the headers too.
    Text proxy;
    std::optional<BasicCredentials> serverCredentials;
    std::optional<BasicCredentials> proxyCredentials;
    RequestTimeouts timeouts;
    CertificateCheck certificates = CertificateCheck::Verify;
    RedirectPolicy redirects = RedirectPolicy::Follow;  // followed up to 10 times, http and https only
    // On a connection of its own, closed after it: a forwarding proxy then picks a new exit for it.
    bool freshConnection = false;
    std::size_t maxReplyBytes = kDefaultMaxReplyBytes;  // for the header block and for the body
};

// Why a request brought no whole reply.
enum class RequestError {
    None,
    BadAddress,    // the address is empty or libcurl refused it
    NoSession,     // libcurl did not start, gave no handle, or refused the protocol version
    ProxyRefused,  // the proxy setting
    CredentialsRefused,
    CertificateOptionRefused,
    RedirectOptionRefused,
    HeadersRefused,  // a header line or the header lists
    BodyRefused,     // the method or the body
    LimitsRefused,   // the time-outs, the size cap or the reply callbacks
    NotSent,         // no connection was made, or the request did not go out
    NoReply,         // connected, but no reply came: nothing, a cut or a time-out before the headers
    BodyBrokeOff,    // the header block arrived whole, the body did not
    TooLarge,        // the reply passed the size cap
    NoHeaderBlock,   // the transfer ended without an error but also without a whole header block
};

// What one request brought back: the last reply when redirects were followed.
struct HttpReply {
    RequestError error = RequestError::None;
    int status = 0;    // the numeric status; 0 when no status line arrived
    Text headerBlock;  // the raw header block, status line through the empty line; empty unless whole
    Bytes body;        // as received; on a failure, what arrived before it

    bool ok() const { return error == RequestError::None; }
};

// Whether libcurl refused one of the request's options, so that nothing was sent.
bool IsRefusedOption(RequestError error);

// Runs the request on the calling thread and waits, within its time-outs, for the reply. Never throws
// for a failed request; std::bad_alloc passes through.
HttpReply SendRequest(const HttpRequest& request);

// The lines of a header text joined by "\r\n", as HttpRequest::headers takes them.
std::vector<Text> HeaderLines(std::string_view headerText);

// The cookies a reply's headers set (CollectSetCookies), merged with the request's as it says.
Text ReturnedCookies(std::string_view replyHeaders, const HttpRequest& request);

// The body of a request function that sends one whenever it is given one or the method is not GET:
// postBytes when not empty, else postText.
std::optional<Bytes> BodyUnlessBareGet(Method method, const Text& postText, const Bytes& postBytes);

// Whether the address starts with "https://" (ASCII case ignored).
bool IsSecureAddress(std::string_view url);

}  // namespace lanque
