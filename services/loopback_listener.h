#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "concurrency/file_descriptor.h"

// A TCP listener on 127.0.0.1 that serves each accepted connection on a thread of its own. Stopping makes
// WakeFd() readable, so that every wait of a serving thread that also watches it ends, then closes the
// listening socket and waits for the threads.
namespace lanque::services {

class LoopbackListener {
public:
    // Serves one connection; the connection closes when the descriptor goes.
    using Serve = std::function<void(FileDescriptor client)>;

    // name: how the listener is called in an error message.
    LoopbackListener(std::string name, int backlog);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); false with a message when it cannot.
    bool Start(int port, Serve serve, std::string& error);
    void Stop();
    int Port() const { return m_port; }
    // Readable once Stop has begun.
    int WakeFd() const { return m_wakeRead.get(); }
    // The connections accepted so far.
    uint64_t Accepted() const { return m_accepted.load(); }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void AcceptLoop();
    void ReapFinished();

    std::string m_name;
    int m_backlog;
    Serve m_serve;
    FileDescriptor m_listen;
    FileDescriptor m_wakeRead;
    FileDescriptor m_wakeWrite;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
    std::atomic<uint64_t> m_accepted{0};
};

}  // namespace lanque::services
