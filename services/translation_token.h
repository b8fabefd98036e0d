#pragma once

#include <string>
#include <string_view>

// The "tk" token the translation service checks, computed here on its own from the published steps of the
// page script (a separate implementation from the program's, so that a fault in one shows against the
// other).
namespace lanque::services {

// The token of a UTF-8 text, "a.b": the text as the script's UTF-16 string, walked into bytes, each byte
// added and mixed into a 32-bit value, which is mixed once more, masked with a constant and reduced
// modulo 1000000 to a; b is a XOR 406398. A byte that is not UTF-8 counts as U+FFFD.
std::string TranslationToken(std::string_view utf8);

}  // namespace lanque::services
