/*
 * Turns SIGINT and SIGTERM into bytes on a non-blocking pipe. The handler only writes the signal
 * number. NextSignal polls the read end for up to the wait and reads one byte. CatchStopSignals
 * must run first.
 */
#include "cli/stop_signals.h"

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace lanque {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &number, 1);
}

}  // namespace

bool CatchStopSignals() {
    // The pipe is made only once; a second call reinstalls the handlers over the same pipe.
    if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

int NextSignal(std::chrono::milliseconds wait) {
    pollfd ready{g_signalPipe[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
        return 0;
    }
    char number = 0;
    return read(g_signalPipe[0], &number, 1) == 1 ? number : 0;
}

}  // namespace lanque
