#include "text/file_text.h"

#include <cstddef>
#include <string_view>

#include "text/encodings.h"
#include "text/gbk.h"
#include "text/utf8.h"

namespace lanque {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";

// Whether a character belongs in Chinese text: ideographs, CJK punctuation and symbols, kana, full-width
// forms, and the punctuation and symbols that GBK carries besides (“” … ① ■ ★).
bool IsChineseTextCharacter(char32_t c) {
    return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The non-ASCII characters of valid UTF-8, and how many of them do not belong in Chinese text.
struct CharacterCount {
    std::size_t nonAscii = 0;
    std::size_t foreign = 0;
};

CharacterCount CountUtf8Characters(std::string_view utf8) {
    CharacterCount count;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, pos);
        if (c >= 0x80) {
            ++count.nonAscii;
            count.foreign += IsChineseTextCharacter(c) ? 0 : 1;
        }
    }
    return count;
}

// The characters of the bytes read as GBK that do not belong in Chinese text; bytes that form no GBK
// character count as such too.
std::size_t ForeignCharactersAsGbk(std::string_view bytes) {
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < bytes.size(); pos += GbkCharLength(bytes, pos)) {
        characters += static_cast<unsigned char>(bytes[pos]) >= 0x80 ? 1 : 0;
    }
    const CharacterCount decoded = CountUtf8Characters(GbkToUtf8(bytes));  // skips what is no GBK
    return decoded.foreign + (characters > decoded.nonAscii ? characters - decoded.nonAscii : 0);
}

}  // namespace

Text FileTextAsGbk(const Bytes& bytes) {
    const std::string_view view(bytes);
    if (view.starts_with(kUtf8ByteOrderMark)) {
        return Utf8ToGbk(view.substr(kUtf8ByteOrderMark.size()));
    }
    // What some editors save as "Unicode".
    if (view.starts_with(kUtf16LeByteOrderMark)) {
        return ConvertCodePage(view.substr(kUtf16LeByteOrderMark.size()), "UTF-16LE", "GBK");
    }
    if (view.starts_with(kUtf16BeByteOrderMark)) {
        return ConvertCodePage(view.substr(kUtf16BeByteOrderMark.size()), "UTF-16BE", "GBK");
    }
    if (!IsValidUtf8(view)) {
        return bytes;
    }
    const CharacterCount asUtf8 = CountUtf8Characters(view);
    // Bytes that read both ways (GBK "模小" is UTF-8 "ģС") are taken in the reading that gives Chinese
    // text; on a tie, as UTF-8. ASCII reads the same either way.
    if (asUtf8.nonAscii == 0 || (asUtf8.foreign > 0 && ForeignCharactersAsGbk(view) < asUtf8.foreign)) {
        return bytes;
    }
    return Utf8ToGbk(view);
}

}  // namespace lanque
