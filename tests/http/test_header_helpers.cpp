/*
 * These are table-driven checks of the text helpers used to build and read HTTP headers. They
 * cover method names, exact and case-insensitive header lookup, Location resolution, header-name
 * normalisation, cookie collection and merging, distinct joining, and splitting a URL into host,
 * port and path. Each case feeds plain strings in and compares the output, with the input echoed
 * on failure.
 */
#include <string>

#include <gtest/gtest.h>

#include "http/header_helpers.h"

namespace lanque {
namespace {

// Case is one input and one expected output. PairCase feeds two inputs, as the merge functions
// take.
struct Case {
    std::string in, out;
};

struct PairCase {
    std::string a, b, out;
};

TEST(HeaderHelpers, MethodName) {
    const char* names[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    // Codes 0 to 7 map in enum order. Any other value, negative included, falls back to "GET".
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(MethodName(static_cast<Method>(code)), names[code]);
    }
    EXPECT_EQ(MethodName(static_cast<Method>(8)), "GET");
    EXPECT_EQ(MethodName(static_cast<Method>(-1)), "GET");
}

TEST(HeaderHelpers, HeaderValue) {
    const std::string headers = "Connection-X: 1\r\nConnection: keep-alive\r\nHost: a: b\r\n";
    // The leading bytes decide, so the first line answers for "Connection", and it holds no
    // "Connection: ": the value is empty although a later line has one.
    EXPECT_EQ(HeaderValue(headers, "Connection"), "");
    // Alone on its line the same header does give its value. The value runs to the end of the line
    // and can hold further ": ", as the Host case shows.
    EXPECT_EQ(HeaderValue("Connection: keep-alive\r\n", "Connection"), "keep-alive");
    EXPECT_EQ(HeaderValue(headers, "Host"), "a: b");
    // The lookup is case-sensitive, so "host" finds nothing.
    EXPECT_EQ(HeaderValue(headers, "host"), "");
    EXPECT_EQ(HeaderValue(headers, "Accept"), "");
    EXPECT_EQ(HeaderValue("", "Host"), "");
    // A line without the ": " after the name has no value.
    EXPECT_EQ(HeaderValue("Host:x", "Host"), "");
}

// Case is ignored, the value is trimmed, and the first matching line wins, so "/a" is chosen over
// "/b". The name must end at the colon, so "Retry-After-X" does not count as "Retry-After".
TEST(HeaderHelpers, HeaderValueIgnoringCaseTrimsAndTakesTheFirst) {
    const Text headers = "HTTP/1.1 302 Found\r\nlocation:  /a \r\nLocation: /b\r\nRetry-After-X: 1";
    EXPECT_EQ(HeaderValueIgnoringCase(headers, "Location"), "/a");
    EXPECT_EQ(HeaderValueIgnoringCase(headers, "Retry-After"), "");
}

// An absolute Location is kept as it is. "//host" takes the scheme of the original address.
// "/path" keeps the scheme, host and port, and replaces the original path and query.
TEST(HeaderHelpers, ResolveLocation) {
    const struct {
        const char* from;
        const char* location;
        const char* address;
    } cases[] = {
        {"http://a.example/x/y?q=1", "https://b.example/z", "https://b.example/z"},
        {"https://a.example/x/y", "//b.example/z", "https://b.example/z"},
        {"http://a.example:8080/x/y", "/z?k=v", "http://a.example:8080/z?k=v"},
        {"http://a.example", "/z", "http://a.example/z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveLocation(c.from, c.location), c.address) << c.from << " " << c.location;
    }
}

// The first letter of a name and each letter after a hyphen are upper-cased, and other letters are
// left, as in "TYPE". Values are untouched. Lines without a colon and blank lines are dropped, and
// the result has no trailing CRLF.
TEST(HeaderHelpers, NormaliseHeaderNames) {
    const Case cases[] = {
        {"user-agent: x\r\naccept-language:zh\r\n", "User-Agent: x\r\nAccept-Language:zh"},
        {"content-TYPE: a", "Content-TYPE: a"},
        {"x-a--b: 1", "X-A--B: 1"},
        {"", ""},
        {"garbage", ""},
        {"garbage\r\nhost: h\r\n\r\nnoise", "Host: h"},
        {"x-: 1", "X-: 1"},
        {"referer: http://a-b/c", "Referer: http://a-b/c"},
        {"中-a: 值", "中-A: 值"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseHeaderNames(c.in), c.out) << c.in;
    }
}

TEST(HeaderHelpers, CapitaliseFirst) {
    // Only an ASCII lower-case first byte changes; digits, empty text and multibyte characters
    // come back unchanged.
    const Case cases[] = {{"abc", "Abc"}, {"Abc", "Abc"}, {"", ""}, {"1a", "1a"}, {"中", "中"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CapitaliseFirst(c.in), c.out) << c.in;
    }
}

// Each "Set-Cookie: " line contributes its name=value up to the first ";", and these are joined
// with "; ". The name is matched exactly with its space: "set-cookie: b=2" and "Set-Cookie:x=1"
// are skipped. So is an empty pair.
TEST(HeaderHelpers, CollectSetCookies) {
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", ""},
        {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2", "a=1; b=2"},
        {"Set-Cookie: sid=9; path=/", "sid=9"},
        {"Set-Cookie: lang=zh", "lang=zh"},
        {"HTTP/1.1 302 Found\r\nSet-Cookie: a=1; expires=x\r\nset-cookie: b=2\r\nSet-Cookie: c=3\r\n\r\n",
         "a=1; c=3"},
        {"Set-Cookie:x=1", ""},
        {"Set-Cookie: ; path=/\r\nSet-Cookie: b=2", "b=2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollectSetCookies(c.in), c.out) << c.in;
    }
}

TEST(HeaderHelpers, CookieName) {
    // The name is the trimmed text before "="; without "=" it is the whole trimmed text, and "=x"
    // gives an empty name.
    const Case cases[] = {{" a = 1", "a"}, {"flag", "flag"}, {" flag ", "flag"}, {"=x", ""}, {"名=值", "名"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CookieName(c.in), c.out) << c.in;
    }
}

// The second argument's pairs come first, then the first argument's pairs whose names the second
// lacks. A value of "deleted" removes the name, and the first of two same-named pairs is kept. For
// the first case, b=5 and d=4 stay, c is removed, and of a, b and c only a=1 is added: "b=5; d=4;
// a=1".
TEST(HeaderHelpers, MergeCookies) {
    const PairCase cases[] = {
        {"a=1; b=2; c=3", "b=5; c=deleted; d=4", "b=5; d=4; a=1"},
        {"a=1;", "", "a=1"},
        {"", "a=1", "a=1"},
        {"a=1", "a=1", "a=1"},
        {"", "", ""},
        {"  a=1; b=2  ", " b=3;", "b=3; a=1"},
        {"a=deleted", "", ""},
        {"a=x y", "", "a=x y"},
        {"a=1; a=2", "", "a=1"},
        {"x=1; x=1", "x=1; x=1", "x=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MergeCookies(c.a, c.b), c.out) << c.a << " | " << c.b;
    }
}

// The compact form also removes spaces inside values and splits on ";" with or without a space. It
// drops empty pieces and the two non-ASCII bytes before b=2. "c=deleted " still deletes despite
// its trailing space.
TEST(HeaderHelpers, MergeCookiesCompact) {
    const PairCase cases[] = {
        {"a=x y", "", "a=xy"},
        {"a=1;b=2; c=3", "b=5;c=deleted ; d=4", "b=5; d=4; a=1"},
        {"a=1;\xA1\xA1"
         "b=2",
         "", "a=1; b=2"},
        {"", "", ""},
        {"a=1;;b=2", "", "a=1; b=2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MergeCookiesCompact(c.a, c.b), c.out) << c.a << " | " << c.b;
    }
}

TEST(HeaderHelpers, DistinctJoin) {
    EXPECT_EQ(DistinctJoin("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(DistinctJoin("", "; "), "");
    // Empty pieces count like any other: "a,,a," splits into a, "", a, "", and keeps a and "".
    EXPECT_EQ(DistinctJoin("a,,a,", ","), "a,");
}

// The host is lower-cased, and passing true adds the port only when the address writes one. The
// port defaults to 80 or 443 by scheme and is 0 when it is not a number from 0 to 65535. The path
// defaults to "/" and keeps its query and case.
TEST(HeaderHelpers, UrlHostPortPath) {
    struct UrlCase {
        std::string address, host, hostPort;
        int port;
        std::string path;
    } cases[] = {
        {"HTTPS://Host:8443/p", "host", "host:8443", 8443, "/p"},
        {"https://host/p", "host", "host", 443, "/p"},
        {"host/p", "host", "host", 80, "/p"},
        {"http://host", "host", "host", 80, "/"},
        {"http://host/a/b?c=1", "host", "host", 80, "/a/b?c=1"},
        {"http://127.0.0.1:18601/api.php", "127.0.0.1", "127.0.0.1:18601", 18601, "/api.php"},
        {"http://Host/A/B?Q=X", "host", "host", 80, "/A/B?Q=X"},
        // A host whose name also stands inside the scheme.
        {"http://h/x", "h", "h", 80, "/x"},
        {"https://t/p?q=1", "t", "t", 443, "/p?q=1"},
        {"http://host:abc/", "host", "host:abc", 0, "/"},
        {"http://host:99999/", "host", "host:99999", 0, "/"},
        // A bare address whose query holds another address takes its host from that inner one.
        {"host/p?u=http://other/x", "other", "other", 80, "/x"},
        {"", "", "", 80, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.address), c.host) << c.address;
        EXPECT_EQ(UrlHost(c.address, true), c.hostPort) << c.address;
        EXPECT_EQ(UrlPort(c.address), c.port) << c.address;
        EXPECT_EQ(UrlPath(c.address), c.path) << c.address;
    }
}

}  // namespace
}  // namespace lanque
