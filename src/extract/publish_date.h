#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "extract/page_tree.h"

// When a page says its article was published: the publishing meta tags, JSON-LD's datePublished, a <time>
// element, a date written near the article's start ("2019-11-19", "2019年11月19日", "Nov. 19, 2019"), and
// last a date in the address ("/2019/11/19/").
namespace lanque {

// The first date in the text as "YYYY-MM-DD"; empty when none.
std::string DateIn(std::string_view text);

// "YYYY-MM-DD", or empty when the page states none. contentStart is the first node of the article.
std::string FindPublishDate(const PageTree& tree, std::int32_t contentStart, std::string_view url);

}  // namespace lanque
