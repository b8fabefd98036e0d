#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "controls/keyword_list.h"
#include "text/file_text.h"
#include "text/text.h"

// Keywords into the list from text and from keyword files, however an editor saved them.
namespace lanque {

// Keyword files larger than this are not read.
inline constexpr std::size_t kKeywordFileLimit = std::size_t{256} << 20;

// Adds one checked row per non-empty line of text; a line ends at CR LF, a lone LF, a lone CR or a
// zero byte, so that no keyword holds any of them. A line is cut at the separator into at most as
// many pieces as the largest field number; the pieces whose 1-based numbers are in fields become the
// row's keyword and status, in their own order; a line giving fewer pieces than fields has numbers
// adds nothing. Rows already in the list keep their texts and check states; then every row is
// renumbered. Returns the number of rows added.
std::size_t ImportText(KeywordList& list, const Text& text, const Text& separator = "----",
                       const std::vector<int>& fields = {1});

// Imports a keyword file without asking, its text read as FileTextAsGbk does; a file that cannot be read
// changes nothing. Returns the number of
// rows added.
std::size_t ImportFile(KeywordList& list, const std::filesystem::path& file);

}  // namespace lanque
