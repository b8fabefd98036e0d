#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace lanque::test {

// The permission bits of a file (0600, 0644, ...); 0 when it does not exist.
unsigned FileMode(const std::filesystem::path& file);

// The entries beside a file whose names begin with the file's name and then suffix, in name order.
std::vector<std::filesystem::path> FilesBeside(const std::filesystem::path& file, const std::string& suffix);

// While it lives, no file of this process may grow past limit bytes: a write beyond fails as on a full
// disk, for root too (SIGXFSZ is ignored meanwhile, so the write returns an error instead).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

}  // namespace lanque::test
