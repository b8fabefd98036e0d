/*
 * Runs a program for a test. fork and execvpe start it with standard input from /dev/null,
 * standard output on a pipe, and standard error on a pipe or a pseudo-terminal. Two reader threads
 * append each stream to a string under a shared mutex and notify one condition variable. m_open
 * counts the streams not yet ended, which lets waits stop early once the output is complete. Wait
 * reaps the child through a pidfd and poll, then waits for both readers to drain. The destructor
 * kills an unreaped child and joins the readers.
 */
#include "support/child_process.h"

#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lanque::test {

namespace {

// This process's environment with the given entries replacing, adding or (a bare "NAME=") removing.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        merged.emplace_back(*entry);
    }
    for (const std::string& change : changes) {
        // The name keeps its '=', so "PATH=/x" yields "PATH=", and the prefix test below cannot
        // match a longer name such as "PATHX=".
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(merged, [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
        // A bare "NAME=" is exactly its name, so it only removes the variable.
        if (change.size() > name.size()) {
            merged.push_back(change);
        }
    }
    return merged;
}

// The pointers point into the strings' own buffers, so the strings must stay alive and unchanged
// until execvpe; the null entry ends the array as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, ChildOptions options) {
    std::vector<std::string> environment = MergedEnvironment(options.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    // Everything the child needs is looked up before the fork: after it, only plain system calls.
    const passwd* account = nullptr;
    // An account is switched to only when running as root; an unknown account returns with m_pid
    // at -1, so Started is false.
    if (options.user && geteuid() == 0) {
        account = getpwnam(options.user->c_str());
        if (account == nullptr) {
            return;
        }
    }
    const uid_t uid = account ? account->pw_uid : 0;
    const gid_t gid = account ? account->pw_gid : 0;
    const std::string folder = options.workingFolder.string();
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    // openpty gives the terminal's reading side in err[0] and the child's side in err[1], matching
    // the pipe's layout.
    const bool opened = options.errorsOnTerminal ? openpty(&err[0], &err[1], nullptr, nullptr, nullptr) == 0
                                                 : pipe2(err, O_CLOEXEC) == 0;
    if (!opened) {
        close(out[0]);
        close(out[1]);
        return;
    }
    if (options.errorsOnTerminal) {
        // openpty does not set close-on-exec. dup2 below clears the flag on descriptors 1 and 2,
        // so only those survive exec in the child.
        fcntl(err[0], F_SETFD, FD_CLOEXEC);
        fcntl(err[1], F_SETFD, FD_CLOEXEC);
    }
    m_pid = fork();
    if (m_pid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        // Groups and gid are dropped before setuid, because once root is given up setgid would
        // fail. Any failed step ends the child with 127.
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
            (!folder.empty() && chdir(folder.c_str()) != 0) ||
            (account && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))) {
            _exit(127);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its copies of the writing ends; otherwise the readers would never see the
    // end of input after the child exits.
    close(out[1]);
    close(err[1]);
    if (m_pid < 0) {
        close(out[0]);
        close(err[0]);
        return;
    }
    m_open = 2;
    // The threads capture this, so the destructor must join them before the members they write to
    // are destroyed.
    m_outputReader = std::thread([this, fd = out[0]] { Read(fd, m_output); });
    m_errorReader = std::thread([this, fd = err[0]] { Read(fd, m_errors); });
}

ChildProcess::~ChildProcess() {
    // An already reaped child is not killed again, because its pid may belong to another process
    // by then.
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_outputReader.joinable()) {
        m_outputReader.join();
    }
    if (m_errorReader.joinable()) {
        m_errorReader.join();
    }
}

void ChildProcess::Read(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A terminal's reading side reports EIO once the other side has closed: the end, as for a pipe.
        std::lock_guard<std::mutex> hold(m_mutex);
        // A result of 0 (end of file) or an error ends this reader and lowers m_open under the
        // lock, so waiters can see both streams ended.
        if (got <= 0) {
            --m_open;
            m_changed.notify_all();
            break;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        m_changed.notify_all();
    }
    close(fd);
}

bool ChildProcess::Signal(int signal) {
    // Nothing is sent once the child is reaped, because its pid could be reused.
    return m_pid > 0 && !m_status && kill(m_pid, signal) == 0;
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> hold(m_mutex);
    // Stops early when both streams have ended, because the text can no longer arrive.
    m_changed.wait_for(hold, bound, [&] { return m_output.find(text) != std::string::npos || m_open == 0; });
    // Checked again after the wait, so a timeout or an ended output still reports whether the text
    // came.
    return m_output.find(text) != std::string::npos;
}

std::string ChildProcess::Output() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_output;
}

std::string ChildProcess::Errors() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_errors;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds bound) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    if (!m_status) {
        // A descriptor that becomes readable when the child ends: a bounded wait without polling.
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (handle < 0) {
            return std::nullopt;
        }
        pollfd ended{handle, POLLIN, 0};
        // poll returns 0 on timeout, in which case the child is left unreaped and a later Wait can
        // try again.
        const int ready = poll(&ended, 1, static_cast<int>(bound.count()));
        close(handle);
        int status = 0;
        if (ready <= 0 || waitpid(m_pid, &status, 0) != m_pid) {
            return std::nullopt;
        }
        m_status = status;
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            // Waits, within the same bound, for the readers to reach the end, so Output and Errors
            // then hold everything the child wrote.
            m_changed.wait_for(hold, bound, [this] { return m_open == 0; });
        }
    }
    // m_status is kept, so later calls return the same result without waiting; a child ended by a
    // signal gives nullopt.
    return WIFEXITED(*m_status) ? std::optional<int>(WEXITSTATUS(*m_status)) : std::nullopt;
}

std::optional<int> RunProgram(std::vector<std::string> arguments, std::string& output, ChildOptions options,
                              std::chrono::milliseconds bound) {
    ChildProcess child(std::move(arguments), std::move(options));
    std::optional<int> status = child.Wait(bound);
    // Standard output comes first and standard error after it, not interleaved; a child that did
    // not end is killed by the destructor.
    output = child.Output() + child.Errors();
    return status;
}

}  // namespace lanque::test
