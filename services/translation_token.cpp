#include "services/translation_token.h"

#include <cstdint>

#include "services/service_text.h"

namespace lanque::services {

namespace {

constexpr uint32_t kSeed = 406398;
constexpr uint32_t kMask = 561666268u + 1526272306u;
constexpr uint32_t kReplacement = 0xFFFD;

// The text as the page script holds it: UTF-16 code units.
std::u16string ScriptUnits(std::string_view utf8) {
    std::u16string units;
    for (uint32_t point : CodePoints(utf8)) {
        if (point > 0x10FFFF) {
            point = kReplacement;  // a stray byte
        }
        if (point < 0x10000) {
            units.push_back(static_cast<char16_t>(point));
        } else {
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 | (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 | (point & 0x3FF)));
        }
    }
    return units;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The script's walk: a unit below 0x80 gives one byte, below 0x800 two, a high surrogate followed by a low
// one the four bytes of the pair's code point, any other unit three.
std::string WalkBytes(const std::u16string& units) {
    std::string bytes;
    for (std::size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit < 0x80) {
            bytes += static_cast<char>(unit);
        } else if (unit < 0x800) {
            bytes += static_cast<char>(0xC0 | (unit >> 6));
            bytes += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            const uint32_t point = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
            bytes += static_cast<char>(0xF0 | (point >> 18));
            bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (unit >> 12));
            bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return bytes;
}

// The script's per-byte step "+-a^+6": add the byte, then a += a << 10 and a ^= a >>> 6.
uint32_t AddByte(uint32_t a, unsigned char byte) {
    a += byte;
    a += a << 10;
    a ^= a >> 6;
    return a;
}

// The closing step "+-3^+b+-f", then the mask.
uint32_t Close(uint32_t a) {
    a += a << 3;
    a ^= a >> 11;
    a += a << 15;
    return a ^ kMask;
}

}  // namespace

std::string TranslationToken(std::string_view utf8) {
    uint32_t a = kSeed;
    for (char byte : WalkBytes(ScriptUnits(utf8))) {
        a = AddByte(a, static_cast<unsigned char>(byte));
    }
    const uint32_t reduced = Close(a) % 1000000;
    return std::to_string(reduced) + "." + std::to_string(reduced ^ kSeed);
}

}  // namespace lanque::services
