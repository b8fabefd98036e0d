#include "services/round_trip_relay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanque::services {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes on their way in one direction, each chunk with the moment it arrives at the other end.
struct Direction {
    int from;
    int to;
    std::deque<std::pair<Clock::time_point, std::string>> inFlight;
    bool readEnded = false;  // the sender closed its side
    bool shutDown = false;   // the closing went on to the receiver

    bool Finished() const { return shutDown; }
};

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

FileDescriptor ConnectLoopback(int port) {
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return FileDescriptor();
    return fd;
}

}  // namespace

RoundTripRelay::RoundTripRelay(int roundTripMs, int targetPort)
    : m_roundTripMs(roundTripMs), m_targetPort(targetPort) {}

RoundTripRelay::~RoundTripRelay() {
    Stop();
}

bool RoundTripRelay::Start(int port, std::string& error) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    m_wakeRead = FileDescriptor(wake[0]);
    m_wakeWrite = FileDescriptor(wake[1]);
    m_listen = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int yes = 1;
    ::setsockopt(m_listen.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!m_listen || ::bind(m_listen.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen.get(), 128) != 0) {
        error = "round-trip relay: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                std::strerror(errno);
        Stop();
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listen.get(), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void RoundTripRelay::Stop() {
    if (m_wakeWrite) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite.get(), &byte, 1);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Connection& connection : m_connections) {
            if (connection.thread.joinable())
                connection.thread.join();
        }
        m_connections.clear();
    }
    m_listen.Close();
    m_wakeRead.Close();
    m_wakeWrite.Close();
}

void RoundTripRelay::ReapFinished() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void RoundTripRelay::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listen.get(), POLLIN, 0}, {m_wakeRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        FileDescriptor client(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        ++m_accepted;
        ReapFinished();
        std::lock_guard<std::mutex> lock(m_mutex);
        Connection& connection = m_connections.emplace_back();
        connection.thread = std::thread([this, client = std::move(client), &connection]() mutable {
            Relay(std::move(client));
            connection.done = true;
        });
    }
}

// One thread per connection moves the bytes both ways, each chunk held until half a round trip after it
// arrived, and nothing before the handshake's round trip has passed.
void RoundTripRelay::Relay(FileDescriptor client) {
    const Clock::time_point opened = Clock::now() + std::chrono::milliseconds(m_roundTripMs);
    const auto oneWay = std::chrono::microseconds(m_roundTripMs * 500);
    FileDescriptor upstream = ConnectLoopback(m_targetPort);
    if (!upstream)
        return;
    const int yes = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::setsockopt(upstream.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Direction ways[2] = {{client.get(), upstream.get(), {}}, {upstream.get(), client.get(), {}}};
    char buffer[65536];
    while (!(ways[0].Finished() && ways[1].Finished())) {
        Clock::time_point now = Clock::now();
        // Deliver what is due; pass a closing on once everything before it is delivered.
        for (Direction& way : ways) {
            while (!way.inFlight.empty() && way.inFlight.front().first <= now) {
                if (!SendAll(way.to, way.inFlight.front().second))
                    return;
                way.inFlight.pop_front();
            }
            if (way.readEnded && way.inFlight.empty() && !way.shutDown) {
                ::shutdown(way.to, SHUT_WR);
                way.shutDown = true;
            }
        }
        int timeoutMs = -1;
        pollfd fds[3];
        nfds_t count = 0;
        for (Direction& way : ways) {
            if (!way.readEnded)
                fds[count++] = {way.from, POLLIN, 0};
            if (!way.inFlight.empty()) {
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(way.inFlight.front().first - now).count();
                timeoutMs =
                    timeoutMs < 0 ? static_cast<int>(wait) : std::min(timeoutMs, static_cast<int>(wait));
            }
        }
        fds[count++] = {m_wakeRead.get(), POLLIN, 0};
        if (::poll(fds, count, timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[count - 1].revents != 0)
            return;  // the relay stops
        now = Clock::now();
        for (nfds_t i = 0; i + 1 < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            Direction& way = fds[i].fd == ways[0].from ? ways[0] : ways[1];
            const ssize_t got = ::recv(way.from, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                way.readEnded = true;
                continue;
            }
            way.inFlight.emplace_back(std::max(now + oneWay, opened),
                                      std::string(buffer, static_cast<size_t>(got)));
        }
    }
}

}  // namespace lanque::services
