#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"

namespace lanque::test {

// A PostgreSQL 15 server of the test's own: a fresh cluster in a temporary folder (initdb), listening on a
// free loopback port, logins by password; run as the unprivileged account "nobody" when the test runs as
// root. Stopped and removed at the end. Without the server programs it is not Ready and Error says why.
class PostgresServer {
public:
    // Off: no waiting for the disk (fsync, synchronous commit and full-page writes off), for tests; On: the
    // server's own safe defaults, for measurements that compare with the SQLite files.
    enum class Durability { Off, On };

    static constexpr const char* kUser = "lanque";
    static constexpr const char* kPassword = "lanque-test-secret";

    explicit PostgresServer(Durability durability = Durability::Off);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }
    // An ODBC connection string for the database "postgres" through psqlODBC, with the given password.
    Text ConnectionString(const std::string& password = kPassword) const;
    // Stops the server at once (its sessions end), or starts it again on the same port.
    bool Stop();
    bool Start();

private:
    bool Initialise();
    bool Control(const std::vector<std::string>& arguments);

    std::filesystem::path m_folder;
    Durability m_durability;
    int m_port = 0;
    bool m_ready = false;
    bool m_running = false;
    std::string m_error;
};

// One server for a whole test program, started before its first test and stopped after its last:
// starting a cluster takes seconds. A program registers it once with
//   const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new test::ProgramServerEnvironment);
// and its tests reach the server through ProgramServer() (each test empties the tables it uses).
class ProgramServerEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};
PostgresServer* ProgramServer();

}  // namespace lanque::test
