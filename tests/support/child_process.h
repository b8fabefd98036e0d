#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "support/blocker.h"

namespace lanque::test {

struct ChildOptions {
    // "NAME=value" entries that replace or add to this process's environment; "NAME=" alone removes one.
    std::vector<std::string> environment;
    std::filesystem::path workingFolder;  // empty: this process's
    // The account to run as when this process runs as root (servers that refuse to run as root).
    std::optional<std::string> user;
    // Standard error goes to a terminal (a pseudo-terminal the test reads), for output shown only there.
    bool errorsOnTerminal = false;
};

// A program a test runs: its standard output and standard error are read on threads as they come, so a
// test can wait for a line, send a signal and collect the exit status, each within a bound.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, ChildOptions options = {});
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    bool Signal(int signal);
    // True as soon as the standard output holds the text; false when the bound passed or the output ended.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds bound = kTestWaitBound);
    std::string Output();
    std::string Errors();
    // The exit status once the child has ended and its output is read; nullopt when it did not end within
    // the bound or ended through a signal.
    std::optional<int> Wait(std::chrono::milliseconds bound = kTestWaitBound);

private:
    void Read(int fd, std::string& into);

    pid_t m_pid = -1;
    std::optional<int> m_status;  // the raw wait status once reaped
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    std::string m_errors;
    int m_open = 0;  // output pipes not yet at their end
    std::thread m_outputReader;
    std::thread m_errorReader;
};

// Runs a program to its end within the bound: its exit status (nullopt: it did not end in time, or ended
// through a signal), with its standard output and error joined into output.
std::optional<int> RunProgram(std::vector<std::string> arguments, std::string& output,
                              ChildOptions options = {}, std::chrono::milliseconds bound = kTestWaitBound);

}  // namespace lanque::test
