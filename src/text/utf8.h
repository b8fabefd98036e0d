#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 helpers: the extractor works in UTF-8 from decoding to the end, and keyword files are told apart
// from GBK by what their characters would be.
namespace lanque {

// A u8"" literal as bytes.
inline std::string_view AsBytes(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

struct Utf8Tally {
    std::size_t multiByte = 0;     // well-formed sequences of two bytes or more
    std::size_t invalidBytes = 0;  // bytes that start no well-formed sequence
};
Utf8Tally TallyUtf8(std::string_view bytes);

// The bytes with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string SanitizedUtf8(std::string_view bytes);

// The code point starting at pos of well-formed UTF-8, and pos moved past it.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);
std::vector<char32_t> DecodeCodePoints(std::string_view text);
// The first limit bytes of UTF-8 text, shortened so that they never end inside a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t limit);

// Chinese, Japanese and Korean characters, each a word of its own.
inline bool IsCjk(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF);
}
// White space, the no-break and ideographic spaces included.
inline bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0 || c == 0x3000 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF;
}
// Punctuation between the clauses of running text, Latin and Chinese: commas, semicolons, the Chinese full
// stop and the marks of questions and exclamations. (The Latin full stop also ends abbreviations and
// numbers, so it is left out.)
inline bool IsClauseBreak(char32_t c) {
    return c == ',' || c == ';' || c == '!' || c == '?' || c == 0xFF0C || c == 0x3002 || c == 0x3001 ||
           c == 0xFF1B || c == 0xFF01 || c == 0xFF1F;
}

// The text with ASCII letters in lower case, every other byte as it is.
std::string AsciiLowercase(std::string_view text);

}  // namespace lanque
