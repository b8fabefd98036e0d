/*
 * Serves scripted HTTP replies on a loopback socket and records each request it reads. The
 * constructor binds a port and starts an accept thread; each accepted socket gets a detached
 * thread running Serve, which calls ServeOne once per request until the connection closes or the
 * server stops. ServeOne parses and records a request, then either answers a CONNECT and switches
 * the same socket to TLS, or takes a reply through NextReply and writes it with SendReply. m_mutex
 * guards the records, queue, handler and open-socket set, and m_changed wakes both delayed replies
 * and the destructor, which waits for every connection thread to finish.
 */
#include "support/recording_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lanque::test {

namespace {

// Applied as both the receive and send timeout on each accepted socket, so a silent client ends
// its connection thread instead of blocking it forever.
constexpr int kReadTimeoutSeconds = 5;
// A head that grows past 1 MiB without its blank line ends the connection.
constexpr std::size_t kMaxHeadBytes = 1 << 20;

// ASCII case-insensitive equality; the bytes are cast to unsigned char first because tolower is
// undefined for negative values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Text before the first colon, or empty when the line has none, so a line without a colon only
// matches an empty name.
std::string_view NameOf(std::string_view line) {
    auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
}

// One self-signed certificate for 127.0.0.1, made once per process.
SSL_CTX* ServerContext() {
    // A function-local static is initialised once even with several threads calling, so all TLS
    // connections share one key and certificate.
    static SSL_CTX* context = [] {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // Value 2 is X.509 version 3; the certificate is valid from one hour ago to a year ahead,
        // so small clock differences do not reject it.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject: the certificate signs itself with its own key.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        // The context holds its own references to the certificate and key, so the local ones can
        // be freed here.
        X509_free(cert);
        EVP_PKEY_free(key);
        return ctx;
    }();
    return context;
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
    for (const auto& line : headerLines) {
        if (SameName(NameOf(line), name)) {
            // SameName matched, so the line starts with exactly name.size() bytes and a colon; the
            // value starts one byte later. For "Host: a", the value is " a", trimmed to "a".
            std::string_view value = std::string_view(line).substr(name.size() + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return std::string(value);
        }
    }
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headerLines.begin(), headerLines.end(),
                       [&](const std::string& line) { return SameName(NameOf(line), name); });
}

// Each header line is tested against every name; a line with no colon is kept unless an empty name
// is given.
std::vector<std::string> RecordedRequest::LinesWithout(const std::vector<std::string>& names) const {
    std::vector<std::string> kept;
    for (const auto& line : headerLines) {
        bool skip = std::any_of(names.begin(), names.end(),
                                [&](const std::string& name) { return SameName(NameOf(line), name); });
        if (!skip)
            kept.push_back(line);
    }
    return kept;
}

ScriptedReply ScriptedReply::Ok(std::string body) {
    ScriptedReply reply;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::Redirect(int status, const std::string& location) {
    ScriptedReply reply;
    reply.status = status;
    // Any status other than 301 gets the reason "Found", whatever its number.
    reply.reason = status == 301 ? "Moved Permanently" : "Found";
    reply.headers.push_back("Location: " + location);
    reply.body = "moved";
    return reply;
}

// A socket, TLS-wrapped once ssl is set, with the bytes read ahead of the current request.
struct RecordingServer::Connection {
    // Not owned: the FileDescriptor held by Serve closes it.
    int fd = -1;
    SSL* ssl = nullptr;
    std::string buffer;

    // SSL_free only; the socket stays open for Serve to close under the lock.
    ~Connection() {
        if (ssl)
            SSL_free(ssl);
    }

    // Used both for TLS mode from the first byte and after a CONNECT, reusing the bytes already on
    // the socket.
    bool StartTls() {
        ssl = SSL_new(ServerContext());
        SSL_set_fd(ssl, fd);
        return SSL_accept(ssl) == 1;
    }

    // False on end of stream, error or a receive timeout; the caller then drops the connection.
    bool ReadMore() {
        char chunk[16384];
        long got = ssl ? SSL_read(ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    // Loops because a single send or SSL_write may write fewer bytes than asked.
    bool Write(std::string_view data) {
        while (!data.empty()) {
            long sent = ssl ? SSL_write(ssl, data.data(), static_cast<int>(data.size()))
                            : ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
};

// SIGPIPE is ignored because SSL_write cannot pass MSG_NOSIGNAL; writing to a closed peer then
// fails with an error instead of ending the test process. The context is built here, before any
// connection thread exists.
RecordingServer::RecordingServer(bool tls) : m_tls(tls) {
    ::signal(SIGPIPE, SIG_IGN);
    if (tls)
        ServerContext();
    m_listen = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int on = 1;
    ::setsockopt(m_listen.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(m_listen.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen.get(), 64) != 0) {
        std::abort();  // a test machine without loopback cannot run these tests at all
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listen.get(), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

// Order matters: stopping and shutting down open sockets wakes blocked reads, notify wakes
// WaitOrStop, shutting down the listener wakes accept4 so the join returns, and only then does it
// wait for the detached connection threads to reach zero.
RecordingServer::~RecordingServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    ::shutdown(m_listen.get(), SHUT_RDWR);
    m_acceptThread.join();
    m_listen.Close();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_activeConnections == 0; });
}

std::string RecordingServer::BaseUrl() const {
    return (m_tls ? "https://" : "http://") + HostPort();
}

std::string RecordingServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void RecordingServer::Queue(ScriptedReply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(reply));
}

void RecordingServer::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<RecordedRequest> RecordingServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::size_t RecordingServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

RecordedRequest RecordingServer::LastRequest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        // CONNECT requests are skipped so a proxy test sees the request sent through the tunnel.
        if (it->method != "CONNECT")
            return *it;
    }
    return {};
}

std::size_t RecordingServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_acceptedConnections;
}

void RecordingServer::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handler and the connection count are left as they are.
    m_requests.clear();
    m_queue.clear();
}

void RecordingServer::AcceptLoop() {
    while (!m_stop) {
        FileDescriptor fd(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) {
            // Interrupted calls and aborted connections are retried; any other failure, such as
            // the shutdown from the destructor, ends the loop.
            if (m_stop || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        timeval timeout{kReadTimeoutSeconds, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked under the lock: a socket accepted after the destructor walked m_openFds
            // would otherwise never be shut down and its thread would block until the timeout.
            if (m_stop) {
                return;
            }
            m_openFds.insert(fd.get());
            ++m_activeConnections;
            ++m_acceptedConnections;
        }
        // The thread owns the descriptor; the destructor waits for it through m_activeConnections
        // rather than joining.
        std::thread([this, fd = std::move(fd)]() mutable { Serve(std::move(fd)); }).detach();
    }
}

void RecordingServer::Serve(FileDescriptor fd) {
    {
        Connection conn;
        conn.fd = fd.get();
        bool tunnelled = false;
        // In TLS mode a failed handshake ends the connection without reading anything.
        if (!m_tls || conn.StartTls()) {
            while (!m_stop) {
                bool wasPlain = conn.ssl == nullptr;
                if (!ServeOne(conn, tunnelled))
                    break;
                // A connection that started plain and now has TLS went through a CONNECT, so every
                // later request on it is marked tunnelled; the CONNECT request itself is recorded
                // before this and stays false.
                if (wasPlain && conn.ssl)
                    tunnelled = true;
            }
        }
        if (conn.ssl)
            SSL_shutdown(conn.ssl);
    }
    // Closed under the lock once it is out of the set, so a stop never shuts down a reused number.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openFds.erase(fd.get());
    fd.Close();
    --m_activeConnections;
    m_changed.notify_all();
}

// Reads one request and answers it; false when the connection should close.
bool RecordingServer::ServeOne(Connection& conn, bool tunnelled) {
    std::size_t end;
    while ((end = conn.buffer.find("\r\n\r\n")) == std::string::npos) {
        if (conn.buffer.size() > kMaxHeadBytes || !conn.ReadMore())
            return false;
    }
    RecordedRequest request;
    request.tunnelled = tunnelled;
    request.tls = conn.ssl != nullptr;
    // The head keeps the last header line's CRLF, while the erase also drops the blank line. For
    // "GET / HTTP/1.1\r\nHost: a\r\n\r\n", head ends with "Host: a\r\n".
    request.head = conn.buffer.substr(0, end + 2);
    conn.buffer.erase(0, end + 4);

    std::string_view head = request.head;
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t space1 = requestLine.find(' ');
    std::size_t space2 = requestLine.rfind(' ');
    // Method and version are split at the first and last space; a line with a single space gives
    // equal positions and is refused.
    if (space1 == std::string_view::npos || space2 == space1)
        return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    request.version = requestLine.substr(space2 + 1);
    // The head always ends in CRLF, so every find here succeeds; with no headers the loop does not
    // run.
    for (std::size_t pos = lineEnd + 2; pos < head.size();) {
        std::size_t next = head.find("\r\n", pos);
        request.headerLines.emplace_back(head.substr(pos, next - pos));
        pos = next + 2;
    }

    // A missing or non-numeric Content-Length gives 0, so the request has no body; bytes left in
    // the buffer belong to the next request.
    std::size_t length =
        static_cast<std::size_t>(std::strtoull(request.Header("Content-Length").c_str(), nullptr, 10));
    while (conn.buffer.size() < length) {
        if (!conn.ReadMore())
            return false;
    }
    request.body = conn.buffer.substr(0, length);
    conn.buffer.erase(0, length);
    Record(request);

    if (request.method == "CONNECT") {
        // The TLS handshake starts on the same socket right after the 200; a failed write or
        // handshake closes the connection.
        return conn.Write("HTTP/1.1 200 Connection established\r\n\r\n") && conn.StartTls();
    }
    ScriptedReply reply = NextReply(request);
    // The wait ends early when the server stops, and the connection then closes without a reply.
    if (reply.delayMs > 0 && !WaitOrStop(reply.delayMs))
        return false;
    if (reply.closeWithoutReply)
        return false;
    SendReply(conn, request, reply);
    bool clientCloses = SameName(request.Header("Connection"), "close");
    // Keep-alive is the default; any of the three close flags ends the loop in Serve.
    return !(reply.closeAfter || reply.closeMidBody || clientCloses);
}

ScriptedReply RecordingServer::NextReply(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty()) {
            ScriptedReply reply = std::move(m_queue.front());
            m_queue.erase(m_queue.begin());
            return reply;
        }
        // The handler is copied and called outside the lock, so a handler may call Queue or
        // Requests without blocking on m_mutex.
        handler = m_handler;
    }
    return handler ? handler(request) : ScriptedReply::Ok("ok");
}

void RecordingServer::SendReply(Connection& conn, const RecordedRequest& request,
                                const ScriptedReply& reply) {
    if (!reply.raw.empty()) {
        conn.Write(reply.raw);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    bool hasLength = false;
    for (const auto& line : reply.headers) {
        head += line + "\r\n";
        // A Content-Length given in the headers is kept and none is added.
        hasLength = hasLength || SameName(NameOf(line), "Content-Length");
    }
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    head += "\r\n";
    if (request.method == "HEAD") {
        conn.Write(head);
        return;
    }
    if (reply.closeMidBody) {
        // The announced length is the full body, but only half is sent: a 10-byte body announces
        // 10 and sends 5.
        conn.Write(head + reply.body.substr(0, reply.body.size() / 2));
        return;
    }
    if (!reply.chunked) {
        conn.Write(head + reply.body);
        return;
    }
    std::string out = head;
    // A chunkSize of 0 is treated as 1. For a 12-byte body in steps of 7: "7\r\n" plus 7 bytes,
    // "5\r\n" plus 5, then "0\r\n\r\n".
    std::size_t step = std::max<std::size_t>(reply.chunkSize, 1);
    for (std::size_t pos = 0; pos < reply.body.size(); pos += step) {
        std::string piece = reply.body.substr(pos, step);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    out += "0\r\n\r\n";
    conn.Write(out);
}

// Waits ms milliseconds; false when the server is being destroyed meanwhile.
bool RecordingServer::WaitOrStop(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns the predicate, true when stopped, so the result is
    // negated.
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void RecordingServer::Record(const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
}

}  // namespace lanque::test
