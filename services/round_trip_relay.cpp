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
    return m_listener.Start(
        port, [this](FileDescriptor client) { Relay(std::move(client)); }, error);
}

void RoundTripRelay::Stop() {
    m_listener.Stop();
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
        fds[count++] = {m_listener.WakeFd(), POLLIN, 0};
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
