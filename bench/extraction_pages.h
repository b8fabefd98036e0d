#pragma once

// The shared article pages the extractor's benchmarks read: from $LANQUE_EXTRACTION_DATA, else
// shared/extraction beside the project (LANQUE_SOURCE_DIR).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <vector>

#include "http/content_decoding.h"
#include "text/text.h"

namespace lanque::bench {

inline std::filesystem::path ExtractionDataFolder() {
    if (const char* set = std::getenv("LANQUE_EXTRACTION_DATA")) {
        return set;
    }
    for (const std::filesystem::path up : {"..", "../.."}) {
        const std::filesystem::path candidate =
            std::filesystem::path(LANQUE_SOURCE_DIR) / up / "shared" / "extraction";
        if (std::filesystem::is_directory(candidate)) {
            return candidate;
        }
    }
    return {};
}

// The pages of the named sets ("en", "zh"), each set in file-name order, a ".gz" file unpacked; none when the
// data is not there.
inline std::vector<Bytes> ExtractionPages(std::initializer_list<const char*> sets) {
    std::vector<Bytes> pages;
    std::error_code error;
    for (const char* set : sets) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(ExtractionDataFolder() / set / "html", error)) {
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            const Bytes raw{std::istreambuf_iterator<char>(in), {}};
            pages.push_back(file.extension() == ".gz" ? DecodeContent(raw, "Content-Encoding: gzip\r\n")
                                                      : raw);
        }
    }
    return pages;
}

}  // namespace lanque::bench
