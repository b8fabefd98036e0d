#include "text/file_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "text/cutters.h"
#include "text/encodings.h"

namespace lanque {

namespace {

bool LeavesItsFolder(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos;
}

// 64-bit FNV-1a of the bytes as 16 hex digits: the same on every machine and in every build, so a name
// given once is found again.
std::string Digest(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The UTF-8 text cut to at most size bytes without splitting a character.
std::string CutAtCharacter(std::string text, std::size_t size) {
    if (text.size() <= size) {
        return text;
    }
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    text.resize(size);
    return text;
}

std::string WorkingName(std::string_view gbkName, std::string plain, std::string_view suffix) {
    std::replace(plain.begin(), plain.end(), '/', '_');
    std::replace(plain.begin(), plain.end(), '\0', '_');
    const std::string digest = Digest(gbkName);
    const std::size_t room = kMostNameBytes - suffix.size() - digest.size() - 1;
    std::string kept = CutAtCharacter(std::move(plain), room);
    if (kept.find_first_not_of(" .") == std::string::npos) {
        return digest + std::string(suffix);
    }
    return kept + "-" + digest + std::string(suffix);
}

}  // namespace

std::string FileNameOnDisk(std::string_view gbkName, std::string_view suffix) {
    std::string plain = GbkToUtf8(gbkName);
    if (!LeavesItsFolder(Trim(gbkName)) && !LeavesItsFolder(plain) &&
        plain.size() + suffix.size() <= kMostNameBytes) {
        return plain + std::string(suffix);
    }
    return WorkingName(gbkName, std::move(plain), suffix);
}

}  // namespace lanque
