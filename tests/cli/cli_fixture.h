#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/odbc_database.h"
#include "services/service_set.h"
#include "support/child_process.h"
#include "support/test_support.h"

#ifndef LANQUE_COLLECT_EXECUTABLE
#error "the test needs the path of lanque-collect"
#endif

// lanque-collect as a user runs it: the executable in a program folder of the test's own, pointed at the
// reference services of the test process on free ports.
namespace lanque::test {

class CollectorProgramTest : public ::testing::Test {
protected:
    void SetUp() override { StartServices({}); }
    void TearDown() override { m_services.Stop(); }

    void StartServices(services::ServiceConfig config) {
        m_services.Stop();
        for (services::Service service : services::kAllServices) {
            config.ports[service] = 0;
        }
        std::string error;
        ASSERT_TRUE(m_services.Start(config, error)) << error;
    }

    // The options for lanque-collect: the services' variables, no shared server unless asked for.
    ChildOptions Options(std::vector<std::string> environment = {}) const {
        ChildOptions options;
        options.environment = m_services.EnvironmentLines();
        options.environment.emplace_back("LANQUE_DATABASE=");
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        options.workingFolder = m_dir.path();
        return options;
    }
    static std::vector<std::string> Command(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), LANQUE_COLLECT_EXECUTABLE);
        return arguments;
    }

    std::filesystem::path DataFolder() const { return m_dir.path() / Utf8(u8"数据库文件"); }

    TempDir m_dir;
    services::ServiceSet m_services;
};

// The numbers of the run's summary line in UTF-8 output, by name ("入库" …); empty when there is none.
inline std::map<std::string, int> SummaryCounts(const std::string& output) {
    std::map<std::string, int> counts;
    const std::string marker = Utf8(u8"采集汇总：");
    const std::size_t start = output.rfind(marker);
    if (start == std::string::npos) {
        return counts;
    }
    const std::string line =
        output.substr(start + marker.size(), output.find('\n', start) - start - marker.size());
    for (std::size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
        const std::size_t nameStart =
            line.rfind(']', open) == std::string::npos ? 0 : line.rfind(']', open) + 1;
        counts[line.substr(nameStart, open - nameStart)] = std::atoi(line.c_str() + open + 1);
    }
    return counts;
}

// The value of a count query on a database file (or a server's connection string).
inline int RowCount(const std::filesystem::path& file, const std::string& table) {
    OdbcDatabase db;
    return std::filesystem::exists(file) && db.ConnectAccess(file) ? db.TableRowCount(table) : -1;
}

// Rows stored in every result file under the database folder.
inline int StoredRows(const std::filesystem::path& dataFolder) {
    int rows = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder)) {
        if (entry.path().filename() == "SpiderResult.mdb") {
            rows += RowCount(entry.path(), "Content");
        }
    }
    return rows;
}

}  // namespace lanque::test
