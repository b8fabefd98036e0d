/*
 * Runs a loopback TCP accept loop on a thread of its own and hands each accepted socket to the
 * Serve callback on a new thread. Start opens a wake pipe, binds and listens, then starts
 * AcceptLoop. Stop writes one byte to the pipe, which ends AcceptLoop's poll, joins the acceptor
 * and then every connection thread, and closes the descriptors last so that WakeFd stays readable
 * while serving threads finish. ReapFinished joins and drops finished connection threads before
 * each new connection is added.
 */
#include "services/loopback_listener.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanque::services {

LoopbackListener::LoopbackListener(std::string name, int backlog)
    : m_name(std::move(name)), m_backlog(backlog) {}

LoopbackListener::~LoopbackListener() {
    Stop();
}

bool LoopbackListener::Start(int port, Serve serve, std::string& error) {
    m_serve = std::move(serve);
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
    // m_listen is tested only here, so a failed socket reaches this message with socket's errno.
    // On any failure, Stop closes the pipe that was already opened.
    if (!m_listen || ::bind(m_listen.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen.get(), m_backlog) != 0) {
        error = m_name + ": cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listen.get(), reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the kernel picks the port, so it is read back from the bound address. Port then
    // reports it: 0 goes in and some free port comes out.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

// The acceptor is joined before the list is locked, so no connection can be added while the
// threads are being joined. A second call, as from the destructor after an explicit Stop, finds no
// acceptor to join and an empty list.
void LoopbackListener::Stop() {
    if (m_wakeWrite) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite.get(), &byte, 1);
    }
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Connection& connection : m_connections) {
            if (connection.thread.joinable()) {
                connection.thread.join();
            }
        }
        m_connections.clear();
    }
    m_listen.Close();
    m_wakeRead.Close();
    m_wakeWrite.Close();
}

void LoopbackListener::ReapFinished() {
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

void LoopbackListener::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listen.get(), POLLIN, 0}, {m_wakeRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The wake pipe is checked before the listener, so once Stop has begun a pending
        // connection is left unaccepted.
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        FileDescriptor client(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            continue;
        }
        ++m_accepted;
        ReapFinished();
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lambda keeps a reference to this list element. std::list elements stay in place
        // while others are added or erased, and this one is erased only after done is set and its
        // thread is joined.
        Connection& connection = m_connections.emplace_back();
        connection.thread = std::thread([this, client = std::move(client), &connection]() mutable {
            m_serve(std::move(client));
            connection.done = true;
        });
    }
}

}  // namespace lanque::services
