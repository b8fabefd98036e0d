/*
 * File helpers for tests. FileMode reads permission bits through stat. FilesBeside lists a file's
 * siblings by name prefix. FileSizeLimit lowers RLIMIT_FSIZE for its lifetime and restores the old
 * limit and SIGXFSZ handler afterwards.
 */
#include "support/file_helpers.h"

#include <algorithm>

#include <sys/stat.h>

namespace lanque::test {

unsigned FileMode(const std::filesystem::path& file) {
    struct stat info {};
    // Masks with 07777, which keeps the permission bits plus setuid, setgid and sticky; a failed
    // stat gives 0.
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::filesystem::path> FilesBeside(const std::filesystem::path& file, const std::string& suffix) {
    // For "list.ebb" and ".unreadable-", the prefix is "list.ebb.unreadable-".
    const std::string prefix = file.filename().string() + suffix;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    // directory_iterator's order is unspecified, so sorting gives callers a stable order.
    std::sort(found.begin(), found.end());
    return found;
}

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_old;
    // Only the soft limit is lowered; the hard limit stays as it was.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

}  // namespace lanque::test
