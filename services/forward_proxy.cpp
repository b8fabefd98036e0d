/*
 * Does the reference forwarding proxy's work per connection. The listener hands each accepted
 * socket to Serve. Serve reads the request head and checks the signed Proxy-Authorization line. It
 * then allows loopback targets only and applies the plan's faults. Finally it either opens a
 * CONNECT tunnel or rewrites an absolute-form request into origin form for the service. Both paths
 * end in Relay, which copies bytes both ways. Relay stops when the service closes, when the idle
 * time-out passes or when the listener's wake descriptor fires on Stop. The refused and forwarded
 * counts are atomics because connections are served on their own threads.
 */
#include "services/forward_proxy.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "services/service_text.h"
#include "text/encodings.h"

namespace lanque::services {

namespace {

// Checked only before each further read, so a head can reach this size plus one read buffer before
// it is refused with 431.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kIoTimeoutMs = 30000;  // a connection idle this long is closed

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a write to a peer that has gone return an error instead of raising
        // SIGPIPE.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A zero-byte send is treated as failure, so the loop cannot spin without progress.
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

std::string SimpleReply(int status, std::string_view reason, std::string_view body,
                        std::string_view extraHeaders = {}) {
    // extraHeaders must bring its own CRLF after each line. Connection: close tells the client
    // that the proxy closes the connection after this reply.
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n" +
           std::string(extraHeaders) +
           "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Waits until fd is readable, or the wake pipe fires, or the time-out passes. True only for fd readable.
bool WaitReadable(int fd, int wake, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // A wake takes precedence even when fd is readable at the same time. Hang-up and error
        // count as readable so that the following recv sees the end or the error.
        return ready > 0 && (fds[1].revents & POLLIN) == 0 &&
               (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

struct RequestHead {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
};

// head arrives without its blank line, because Serve cuts it off at the head's end.
bool ParseHead(std::string_view head, RequestHead& request) {
    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || last == first)
        return false;
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, last - first - 1));
    request.version = std::string(line.substr(last + 1));
    if (request.version.rfind("HTTP/1.", 0) != 0 || request.target.empty())
        return false;
    // A head that is only the request line has no header lines to read.
    size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos)
            end = head.size();
        const std::string_view header = head.substr(at, end - at);
        // When the last line has no CRLF, at moves past the end and the loop stops.
        at = end + 2;
        if (header.empty())
            continue;
        const size_t colon = header.find(':');
        // Any non-empty header line without a colon rejects the whole head. Names are kept as
        // sent, and values lose their outer blanks.
        if (colon == std::string_view::npos)
            return false;
        request.headers.emplace_back(std::string(header.substr(0, colon)),
                                     std::string(TrimBlanks(header.substr(colon + 1))));
    }
    return true;
}

// Case-insensitive; with repeated names the first one wins.
const std::string* FindHeader(const RequestHead& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (EqualsIgnoreCase(key, name))
            return &value;
    }
    return nullptr;
}

// "host:port" or "[v6]:port" into its parts; the port defaults to defaultPort.
bool SplitHostPort(std::string_view authority, int defaultPort, std::string& host, int& port) {
    port = defaultPort;
    std::string_view rest;
    // "[::1]:8080" gives host "::1" and port 8080. Unbracketed text splits at the first colon, so
    // "::1:80" gives an empty host and fails.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = std::string(authority.substr(1, close - 1));
        rest = authority.substr(close + 1);
    } else {
        const size_t colon = authority.find(':');
        host = std::string(authority.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (!rest.empty()) {
        // Allows one to five digits after the colon. The range check below then turns away 0 and
        // anything above 65535.
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6)
            return false;
        port = 0;
        for (char c : rest.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            port = port * 10 + (c - '0');
        }
    }
    return !host.empty() && port > 0 && port < 65536;
}

bool IsLoopbackHost(std::string_view host) {
    return host == "127.0.0.1" || host == "::1" || EqualsIgnoreCase(host, "localhost");
}

// Connects to the loopback address of the family chosen by the host text, not to a lookup of that
// text; anything other than "::1" goes over IPv4. The connect blocks.
FileDescriptor ConnectLoopback(const std::string& host, int port) {
    const bool v6 = host == "::1";
    FileDescriptor fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return fd;
    int result = -1;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        result = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return result == 0 ? std::move(fd) : FileDescriptor();
}

// Closes with a reset instead of an orderly shutdown.
void ResetConnection(int fd) {
    // A zero linger time makes the close of the descriptor send a reset. The close itself happens
    // when the owning FileDescriptor is destroyed as Serve returns.
    linger option{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

}  // namespace

ProxyOrders DefaultProxyOrders() {
    return {{"ZF3125947360QwTbNe", "lanque-demo-secret"}};
}

int64_t ProxyClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Adds the machine's offset from UTC and subtracts eight hours. With an offset of one hour
    // this is now + 3600 - 28800, and with an offset of eight hours it equals the Unix time.
    return static_cast<int64_t>(now) + local.tm_gmtoff - 8 * 3600;
}

ProxyAuthResult CheckProxyAuthorization(std::string_view value, const ProxyOrders& orders, int64_t now,
                                        int toleranceSeconds) {
    value = TrimBlanks(value);
    if (value.empty())
        return ProxyAuthResult::Missing;
    std::string sign, order, timestamp;
    // The lengths are checked before the digits, so a timestamp of ten non-digits is Malformed
    // only in the loop below.
    if (!FormField(value, "sign", sign) || !FormField(value, "orderno", order) ||
        !FormField(value, "timestamp", timestamp) || timestamp.size() != 10 || sign.size() != 32) {
        return ProxyAuthResult::Malformed;
    }
    int64_t stamp = 0;
    for (char c : timestamp) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return ProxyAuthResult::Malformed;
        stamp = stamp * 10 + (c - '0');
    }
    // The order is looked up before the time check, so an unknown order is reported as
    // UnknownOrder even when its time stamp is also stale.
    const auto found = orders.find(order);
    if (found == orders.end())
        return ProxyAuthResult::UnknownOrder;
    // Inclusive window: with now 1000 and a tolerance of 300, stamps from 700 to 1300 pass.
    if (stamp < now - toleranceSeconds || stamp > now + toleranceSeconds)
        return ProxyAuthResult::Stale;
    const std::string expected = Md5Hex(
        "orderno=" + order + ",secret=" + found->second + ",timestamp=" + timestamp, {.upperCase = true});
    // An exact comparison with upper-case hex, so a correct sign written in lower case is BadSign.
    return sign == expected ? ProxyAuthResult::Accepted : ProxyAuthResult::BadSign;
}

std::string_view ProxyAuthReason(ProxyAuthResult result) {
    switch (result) {
        case ProxyAuthResult::Accepted:
            return "accepted";
        case ProxyAuthResult::Missing:
            return "no Proxy-Authorization header";
        case ProxyAuthResult::Malformed:
            return "Proxy-Authorization is not sign=S&orderno=O&timestamp=T";
        case ProxyAuthResult::UnknownOrder:
            return "unknown order number";
        case ProxyAuthResult::Stale:
            return "time stamp outside the tolerance";
        case ProxyAuthResult::BadSign:
            return "wrong sign";
    }
    // Reached only for a value outside the enumerators.
    return "refused";
}

ForwardProxy::ForwardProxy(ProxyOptions options)
    : m_options(std::move(options)), m_faults(m_options.faults) {}

ForwardProxy::~ForwardProxy() {
    Stop();
}

bool ForwardProxy::Start(int port, std::string& error) {
    // Serve closes the connection when it returns.
    return m_listener.Start(
        port, [this](FileDescriptor client) { Serve(std::move(client)); }, error);
}

void ForwardProxy::Stop() {
    m_listener.Stop();
}

void ForwardProxy::Serve(FileDescriptor clientSocket) {
    const int client = clientSocket.get();
    std::string head;
    size_t headEnd = std::string::npos;
    char buffer[16384];
    // Reads until the blank line that ends the head; a time-out, a wake, or a closed or failing
    // socket ends the connection without a reply.
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > kMaxHeadBytes) {
            SendAll(client, SimpleReply(431, "Request Header Fields Too Large", "request head too large\n"));
            return;
        }
        if (!WaitReadable(client, m_listener.WakeFd(), kIoTimeoutMs))
            return;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<size_t>(got));
    }
    // Bytes read past the head (the start of a body or of tunnel traffic) are kept and sent on
    // first by Relay.
    const std::string pending = head.substr(headEnd + 4);
    head.resize(headEnd);

    RequestHead request;
    if (!ParseHead(head, request)) {
        SendAll(client, SimpleReply(400, "Bad Request", "malformed request head\n"));
        return;
    }
    // The added latency comes before the authorization check, so refused requests are delayed too.
    PauseMs(m_faults.Plan().latencyMs);
    const std::string* authorization = FindHeader(request, "Proxy-Authorization");
    const ProxyAuthResult auth =
        CheckProxyAuthorization(authorization ? *authorization : std::string(), m_options.orders,
                                ProxyClockNow(), m_options.toleranceSeconds);
    if (auth != ProxyAuthResult::Accepted) {
        ++m_refused;
        SendAll(client,
                SimpleReply(407, "Proxy Authentication Required", std::string(ProxyAuthReason(auth)) + "\n",
                            "Proxy-Authenticate: Sign realm=\"lanque\"\r\n"));
        return;
    }

    // CONNECT defaults to port 443; absolute-form requests default to 80.
    const bool tunnel = request.method == "CONNECT";
    std::string host;
    int port = 0;
    std::string path = "/";
    if (tunnel) {
        if (!SplitHostPort(request.target, 443, host, port)) {
            SendAll(client, SimpleReply(400, "Bad Request", "CONNECT wants host:port\n"));
            return;
        }
    } else {
        constexpr std::string_view kScheme = "http://";
        if (request.target.size() <= kScheme.size() ||
            !EqualsIgnoreCase(request.target.substr(0, 7), kScheme)) {
            SendAll(client,
                    SimpleReply(400, "Bad Request", "a proxy request names an absolute http:// address\n"));
            return;
        }
        const std::string_view rest = std::string_view(request.target).substr(kScheme.size());
        const size_t slash = rest.find_first_of("/?");
        if (!SplitHostPort(rest.substr(0, slash), 80, host, port)) {
            SendAll(client, SimpleReply(400, "Bad Request", "bad host in the address\n"));
            return;
        }
        if (slash != std::string_view::npos) {
            path =
                rest[slash] == '/' ? std::string(rest.substr(slash)) : "/" + std::string(rest.substr(slash));
        }
    }
    if (!IsLoopbackHost(host)) {
        SendAll(client, SimpleReply(403, "Forbidden", "this proxy forwards to loopback addresses only\n"));
        return;
    }

    // Faults are drawn only for authorized loopback requests, so refusals use up no request
    // numbers. Only Reset, Empty and Garbage act here; the other kinds are forwarded as usual.
    const FaultKind fault = m_faults.Next();
    if (fault == FaultKind::Reset) {
        ResetConnection(client);
        return;
    }
    if (fault == FaultKind::Empty || fault == FaultKind::Garbage) {
        const std::string body =
            fault == FaultKind::Empty ? std::string() : m_faults.GarbageBody(m_faults.Served());
        SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
        return;
    }

    const FileDescriptor upstreamSocket = ConnectLoopback(host == "localhost" ? "127.0.0.1" : host, port);
    const int upstream = upstreamSocket.get();
    if (!upstreamSocket) {
        SendAll(client,
                SimpleReply(502, "Bad Gateway", "cannot reach " + host + ":" + std::to_string(port) + "\n"));
        return;
    }
    ++m_forwarded;
    if (tunnel) {
        SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        Relay(client, upstream, pending);
    } else {
        // Origin-form to the service, without the proxy's own header lines, one request per connection.
        std::string forward = request.method + " " + path + " HTTP/1.1\r\n";
        bool hasHost = false;
        for (const auto& [key, value] : request.headers) {
            // Drops the headers meant for the proxy and those describing this connection, so the
            // secret and the client's connection settings never reach the service.
            if (EqualsIgnoreCase(key, "Proxy-Authorization") || EqualsIgnoreCase(key, "Proxy-Connection") ||
                EqualsIgnoreCase(key, "Connection") || EqualsIgnoreCase(key, "Keep-Alive")) {
                continue;
            }
            hasHost = hasHost || EqualsIgnoreCase(key, "Host");
            forward += key + ": " + value + "\r\n";
        }
        if (!hasHost)
            forward += "Host: " + host + ":" + std::to_string(port) + "\r\n";
        // Connection: close lets the service end the exchange by closing, which is what ends
        // Relay. Serve ignores Relay's result.
        forward += "Connection: close\r\n\r\n";
        if (SendAll(upstream, forward)) {
            Relay(client, upstream, pending);
        }
    }
}

// Copies bytes both ways until the service closes (or both sides are done); slow bodies are paced here.
bool ForwardProxy::Relay(int client, int upstream, std::string_view pending) {
    // The pending bytes must reach the service before anything newly read, to keep the stream in
    // order.
    if (!pending.empty() && !SendAll(upstream, pending))
        return false;
    bool clientOpen = true;
    char buffer[16384];
    const int slowMs = m_faults.Plan().slowBodyMs;
    while (true) {
        pollfd fds[3] = {
            {upstream, POLLIN, 0}, {clientOpen ? client : -1, POLLIN, 0}, {m_listener.WakeFd(), POLLIN, 0}};
        const int ready = ::poll(fds, 3, kIoTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // The idle time-out and a wake from Stop both end the relay as failures.
        if (ready <= 0 || (fds[2].revents & POLLIN) != 0)
            return false;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // With a slow body, data is read and sent in small chunks with a pause after each, so
            // the pause applies per chunk rather than per full buffer.
            const size_t chunk = slowMs > 0 ? kSlowChunkBytes : sizeof buffer;
            const ssize_t got = ::recv(upstream, buffer, chunk, 0);
            if (got <= 0)
                return true;  // the service has answered and closed
            if (!SendAll(client, std::string_view(buffer, static_cast<size_t>(got))))
                return false;
            PauseMs(slowMs);
        }
        if (clientOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // After the client stops sending, the write side to the service is shut down so it
                // sees the end of the request, while the reply can still flow back.
                clientOpen = false;
                ::shutdown(upstream, SHUT_WR);
            } else if (!SendAll(upstream, std::string_view(buffer, static_cast<size_t>(got)))) {
                return false;
            }
        }
    }
}

}  // namespace lanque::services
