#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

// Helpers every fuzz target shares: short texts taken from the front of the input, and a property check
// that stops the run the way a sanitizer finding does.
namespace lanque::fuzz {

// A text of at most maxLength bytes from the input (libFuzzer's own length-prefixed reading).
inline std::string Piece(FuzzedDataProvider& input, std::size_t maxLength = 16) {
    return input.ConsumeRandomLengthString(maxLength);
}

// A failed property is a finding: abort, so libFuzzer keeps the input as a crash reproducer.
inline void Require(bool holds) {
    if (!holds)
        std::abort();
}

}  // namespace lanque::fuzz
