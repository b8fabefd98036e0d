#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/page_tree.h"

// The main content of a page: paragraphs are scored by their length, punctuation and links and pass their
// score to the elements around them; the best element, with its siblings that score near it, is the
// article, and within it the parts named or shaped as navigation, share bars, lists of links or footers
// are left out.
namespace lanque {

struct MainContent {
    std::vector<std::string> paragraphs;  // UTF-8, each trimmed and non-empty
    std::int32_t first = -1;              // the first node of the content, for what stands near it
};

MainContent FindMainContent(const PageTree& tree);

}  // namespace lanque
