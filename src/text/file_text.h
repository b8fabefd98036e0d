#pragma once

#include "text/text.h"

namespace lanque {

// The text of a file a user may have written with any editor (a keyword file, a settings file), as GBK:
// a UTF-8 or UTF-16 byte-order mark decides; without one, valid UTF-8 is converted unless the bytes read as
// GBK give Chinese text where the UTF-8 reading does not (fewer characters that do not belong in Chinese
// text; a tie goes to UTF-8); any other bytes are GBK already.
Text FileTextAsGbk(const Bytes& bytes);

}  // namespace lanque
