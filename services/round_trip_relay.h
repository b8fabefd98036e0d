#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "concurrency/file_descriptor.h"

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
    int Port() const { return m_port; }
    // Closes the listening socket and every relayed connection, and waits for their threads.
    void Stop();
    // The connections accepted so far.
    uint64_t Connections() const { return m_accepted.load(); }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void AcceptLoop();
    void Relay(FileDescriptor client);
    void ReapFinished();

    int m_roundTripMs;
    int m_targetPort;
    FileDescriptor m_listen;
    FileDescriptor m_wakeRead;  // becomes readable when the relay stops
    FileDescriptor m_wakeWrite;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
    std::atomic<uint64_t> m_accepted{0};
};

}  // namespace lanque::services
