/*
 * Runs a throwaway PostgreSQL 15 cluster for tests. The constructor checks for the server
 * programs, makes a private temporary folder, and runs initdb and then pg_ctl start through
 * RunProgram, as the account "nobody" when the test runs as root. Each failing step records a
 * message in m_error and leaves Ready false. Start, Stop and the destructor all go through
 * Control. A file-scope instance created by ProgramServerEnvironment serves a whole test program.
 */
#include "support/postgres_server.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/test_support.h"

namespace lanque::test {

namespace {

const std::filesystem::path kProgramFolder = "/usr/lib/postgresql/15/bin";
constexpr const char* kServerAccount = "nobody";
constexpr std::chrono::seconds kControlBound{60};
constexpr int kPortAttempts = 3;

// Hands the path to the server's account, when the test runs as root.
bool GiveToServerAccount(const std::filesystem::path& path) {
    // Without root, the processes run as the test's own user, which already owns the folder.
    if (geteuid() != 0) {
        return true;
    }
    const passwd* account = getpwnam(kServerAccount);
    return account != nullptr && chown(path.c_str(), account->pw_uid, account->pw_gid) == 0;
}

ChildOptions AsServerAccount() {
    ChildOptions options;
    options.user = kServerAccount;
    return options;
}

}  // namespace

PostgresServer::PostgresServer(Durability durability) : m_durability(durability) {
    std::error_code error;
    // The error_code overload keeps a missing folder from throwing; exists then returns false.
    if (!std::filesystem::exists(kProgramFolder / "initdb", error) ||
        !std::filesystem::exists(kProgramFolder / "pg_ctl", error)) {
        m_error = "the PostgreSQL 15 server programs are missing from " + kProgramFolder.string() +
                  " (scripts/install-deps installs the packages postgresql and odbc-postgresql)";
        return;
    }
    // A short path of its own under /tmp: the server's socket path must stay short, and the account the
    // server runs as must reach it.
    std::string pattern = (std::filesystem::temp_directory_path() / "lanque-pg-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern then holds the created
    // folder's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        m_error = "cannot make a temporary folder for the server";
        return;
    }
    m_folder = pattern;
    // The server is started only when initdb succeeded.
    m_ready = Initialise() && Start();
}

PostgresServer::~PostgresServer() {
    if (m_running) {
        // Immediate mode ends the server without waiting for sessions, before its folder is
        // removed below.
        Control({"-m", "immediate", "stop"});
    }
    if (!m_folder.empty()) {
        std::error_code error;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(m_folder, error);
    }
}

bool PostgresServer::Control(const std::vector<std::string>& arguments) {
    // -w makes pg_ctl wait for the operation to finish, for at most kControlBound (60 seconds).
    std::vector<std::string> command = {
        (kProgramFolder / "pg_ctl").string(), "-D", (m_folder / "data").string(), "-w", "-t",
        std::to_string(kControlBound.count())};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    std::optional<int> status =
        RunProgram(command, output, AsServerAccount(),
                   std::chrono::duration_cast<std::chrono::milliseconds>(kControlBound));
    // A nullopt status (no end in time, or ended by a signal) also differs from 0, so it counts as
    // a failure.
    if (status != 0) {
        // The server's log is appended, because pg_ctl's own output often does not give the
        // server's reason.
        m_error = "pg_ctl failed: " + output + ReadFileBytes(m_folder / "log");
        return false;
    }
    return true;
}

bool PostgresServer::Initialise() {
    const std::filesystem::path passwordFile = m_folder / "password";
    // The folder and password file go to the server account, so initdb running as that account can
    // write the cluster and read the password.
    if (!WriteFileBytes(passwordFile, kPassword) || !GiveToServerAccount(m_folder) ||
        !GiveToServerAccount(passwordFile)) {
        m_error = "cannot prepare the server's folder for the account " + std::string(kServerAccount);
        return false;
    }
    std::string output;
    // Connections over TCP need the password through scram-sha-256, while the socket in the folder
    // is trusted; --no-sync skips flushing the new cluster to disk.
    std::optional<int> status = RunProgram(
        {(kProgramFolder / "initdb").string(), "-D", (m_folder / "data").string(), "-U", kUser,
         "--pwfile=" + passwordFile.string(), "--auth-host=scram-sha-256", "--auth-local=trust", "-E", "UTF8",
         "--locale=C.UTF-8", "--no-sync"},
        output, AsServerAccount(), std::chrono::duration_cast<std::chrono::milliseconds>(kControlBound));
    if (status != 0) {
        m_error = "initdb failed: " + output;
        return false;
    }
    return true;
}

bool PostgresServer::Start() {
    // Up to three ports are tried, because a port found free can be taken by another process
    // before the server binds it.
    for (int attempt = 0; attempt < kPortAttempts && !m_running; ++attempt) {
        // The first attempt reuses a port already chosen, so Start after Stop listens on the same
        // port; only retries pick a new one.
        if (m_port == 0 || attempt > 0) {
            m_port = FreeLoopbackPort();
        }
        const std::string waits = m_durability == Durability::Off
                                      ? " -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                                      : "";
        // -k puts the server's socket in the private folder, quoted for the server's option
        // parser.
        m_running = Control({"-l", (m_folder / "log").string(), "-o",
                             "-c listen_addresses=127.0.0.1 -p " + std::to_string(m_port) + " -k '" +
                                 m_folder.string() + "'" + waits,
                             "start"});
    }
    return m_running;
}

bool PostgresServer::Stop() {
    if (!m_running) {
        return true;
    }
    // If the stop fails, m_running stays true and the destructor still tries an immediate stop.
    m_running = !Control({"-m", "fast", "stop"});
    return !m_running;
}

Text PostgresServer::ConnectionString(const std::string& password) const {
    return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(m_port) +
           ";Database=postgres;Uid=" + kUser + ";Pwd=" + password + ";";
}

namespace {

std::unique_ptr<PostgresServer> g_programServer;

}  // namespace

void ProgramServerEnvironment::SetUp() {
    // Runs before the first test; the server may not be Ready, so tests check it through
    // ProgramServer().
    g_programServer = std::make_unique<PostgresServer>();
}

void ProgramServerEnvironment::TearDown() {
    // Resetting runs the destructor after the last test, which stops the server and removes its
    // folder.
    g_programServer.reset();
}

PostgresServer* ProgramServer() {
    // Null before SetUp and after TearDown.
    return g_programServer.get();
}

}  // namespace lanque::test
