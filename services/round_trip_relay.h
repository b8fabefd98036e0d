#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "concurrency/file_descriptor.h"
#include "services/loopback_listener.h"

// A loopback TCP relay in front of one service that makes it as far away as a network would: a new
// connection waits one round trip before its first byte goes on (the TCP handshake), and every byte takes
// half a round trip each way. It works below TLS, so TLS handshakes pay their round trips too.
namespace lanque::services {

class RoundTripRelay {
public:
    RoundTripRelay(int roundTripMs, int targetPort);
    ~RoundTripRelay();
    RoundTripRelay(const RoundTripRelay&) = delete;
    RoundTripRelay& operator=(const RoundTripRelay&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); false with a message when it cannot.
    bool Start(int port, std::string& error);
    int Port() const { return m_listener.Port(); }
    // Closes the listening socket and every relayed connection, and waits for their threads.
    void Stop();
    // The connections accepted so far.
    uint64_t Connections() const { return m_listener.Accepted(); }

private:
    void Relay(FileDescriptor client);

    int m_roundTripMs;
    int m_targetPort;
    LoopbackListener m_listener{"round-trip relay", 128};
};

}  // namespace lanque::services
