#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "concurrency/file_descriptor.h"
#include "kill_rounds.h"
#include "support/blocker.h"
#include "support/child_process.h"
#include "support/test_support.h"

#ifndef LANQUE_KILL_WRITER
#error "the test needs the path of kill_writer"
#endif

// Each kind of file the program replaces, written over and over by kill_writer, which the test kills with
// SIGKILL at a random moment, round after round in the same program folder: every file is always one of the
// two versions, whole, never a mix of them, cut short, empty or gone.
namespace lanque {
namespace {

namespace fs = std::filesystem;

// The temporaries a write in progress, or a killed one, has beside its files.
std::vector<fs::path> Temporaries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".lanque-") && name.ends_with(".tmp")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// The temporaries a killed write left; removed, so the next round counts its own.
int RemoveTemporaries(const fs::path& folder) {
    const std::vector<fs::path> found = Temporaries(folder);
    for (const fs::path& file : found) {
        fs::remove(file);
    }
    return static_cast<int>(found.size());
}

// Freezes the process with SIGSTOP, which takes effect a moment after it is sent: true once it is stopped.
bool Freeze(test::ChildProcess& process) {
    const fs::path stat = "/proc/" + std::to_string(process.Pid()) + "/stat";
    return process.Signal(SIGSTOP) && test::WaitUntil([&] {
               std::ifstream in(stat);
               std::string line;
               std::getline(in, line);
               const std::size_t close = line.rfind(')');
               return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
           });
}

// Tells when a write begins: the moment its temporary file appears in one of the folders.
class WriteWatch {
public:
    explicit WriteWatch(const std::vector<fs::path>& folders)
        : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        for (const fs::path& folder : folders) {
            inotify_add_watch(m_fd.get(), folder.c_str(), IN_CREATE);
        }
    }
    // Drops what happened before: the writes of earlier writers and of this one's start.
    void Forget() {
        char buffer[4096];
        while (read(m_fd.get(), buffer, sizeof buffer) > 0) {
        }
    }
    // False when no write began within the bound.
    bool WaitForWrite(std::chrono::milliseconds bound = test::kTestWaitBound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = read(m_fd.get(), buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && std::string_view(event->name).starts_with(".lanque-")) {
                    return true;
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{m_fd.get(), POLLIN, 0};
            if (left.count() <= 0 || (got <= 0 && poll(&wait, 1, static_cast<int>(left.count())) <= 0)) {
                return false;
            }
        }
    }

private:
    FileDescriptor m_fd;
};

class KilledWriteTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KilledWriteTest, EveryFileIsTheOldOrTheNewVersionWhole) {
    const std::string kind = GetParam();
    test::TempDir dir;
    std::string listing;
    ASSERT_EQ(test::RunProgram({LANQUE_KILL_WRITER, "reference", kind, (dir.path() / "reference").string()},
                               listing),
              0)
        << listing;
    std::map<fs::path, std::pair<Bytes, Bytes>> versions;
    std::istringstream lines(listing);
    for (std::string file; std::getline(lines, file);) {
        auto& [first, second] = versions[file];
        first = test::ReadFileBytes(dir.path() / "reference" / "0" / file);
        second = test::ReadFileBytes(dir.path() / "reference" / "1" / file);
        ASSERT_FALSE(first.empty() || second.empty()) << file;
        ASSERT_NE(first, second) << file;
    }
    ASSERT_FALSE(versions.empty());

    const unsigned seed = test::KillSeed();
    SCOPED_TRACE("LANQUE_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const fs::path live = dir.path() / "live";
    int killedInsideAWrite = 0;
    const int rounds = test::KillRounds(20);
    std::optional<WriteWatch> watch;
    for (int round = 0; round < rounds; ++round) {
        test::ChildProcess writer({LANQUE_KILL_WRITER, "loop", kind, live.string()});
        ASSERT_TRUE(writer.WaitForOutput(" ready\n")) << writer.Errors();
        if (!watch) {
            std::vector<fs::path> folders;
            for (const auto& [file, both] : versions) {
                folders.push_back((live / file).parent_path());
            }
            watch.emplace(folders);
        }
        // The moment of the kill: every other round anywhere in the next write or two (up to three times as
        // long as the first write took, with what comes before the file's replacement), else within two
        // milliseconds of the moment a file replacement begins, at a moment the writer is caught inside it:
        // it is frozen there (SIGSTOP), and let go to try the next replacement when it had already finished.
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long long>(0, 3 * std::stoll(writer.Output()))(random)));
        } else {
            bool inside = false;
            for (int attempt = 0; attempt < 200 && !inside; ++attempt) {
                watch->Forget();
                ASSERT_TRUE(watch->WaitForWrite()) << writer.Errors();
                std::this_thread::sleep_for(
                    std::chrono::microseconds(std::uniform_int_distribution<long long>(0, 2000)(random)));
                ASSERT_TRUE(Freeze(writer));
                inside = !Temporaries(live).empty();
                if (!inside) {
                    ASSERT_TRUE(writer.Signal(SIGCONT));
                }
            }
            ASSERT_TRUE(inside) << "no file replacement was caught in progress in 200 tries";
        }
        ASSERT_TRUE(writer.Signal(SIGKILL));
        ASSERT_FALSE(writer.Wait().has_value()) << "a write failed: " << writer.Errors();
        for (const auto& [file, both] : versions) {
            const Bytes bytes = test::ReadFileBytes(live / file);
            ASSERT_TRUE(bytes == both.first || bytes == both.second)
                << file << " after round " << round << " holds " << bytes.size() << " bytes, the versions "
                << both.first.size() << " and " << both.second.size();
        }
        killedInsideAWrite += RemoveTemporaries(live);
    }
    std::cout << kind << ": " << killedInsideAWrite << " of " << rounds << " kills inside a file replacement"
              << std::endl;
    // Every other round kills inside a replacement: a temporary left behind each time.
    EXPECT_GE(killedInsideAWrite, rounds / 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledWriteTest, ::testing::Values("list", "controls", "batch", "result"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace lanque
