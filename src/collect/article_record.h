#pragma once

#include "text/text.h"

namespace lanque {

// One collected article as an article task carries it from its fetch to its storage.
struct ArticleRecord {
    Text keyword;         // the keyword the address was found for
    Text title;           // the extracted title, or its translation when that succeeded
    Text body;            // the extracted body markup, or its translation when that succeeded
    Text processedTitle;  // the rewritten title; empty until set
    Text processedBody;   // the rewritten body; empty until set
    Text address;         // the article address
};

}  // namespace lanque
