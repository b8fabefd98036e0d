/*
 * Checks, repairs and decodes UTF-8 byte strings. A strict checker gives the length of the
 * well-formed sequence at a position, and the tally and the sanitizer walk the bytes with it. Both
 * skip ASCII bytes without calling it, so only bytes at or above 0x80 are ever counted or
 * replaced. The decoder and the prefix cutter assume well-formed input and read only the lead and
 * continuation bits.
 */
#include "text/utf8.h"

namespace lanque {

namespace {

// Length of the well-formed sequence at pos (shortest forms only, no surrogates, nothing past U+10FFFF);
// 0 when the byte there starts none.
std::size_t SequenceLength(std::string_view text, std::size_t pos) {
    // Reads relative to pos with no bounds check, so each index past 0 is guarded first by the
    // check in continuation.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // At least 1, since callers pass pos below the size.
    const std::size_t left = text.size() - pos;
    // A sequence cut short by the end of the text fails here rather than reading past it.
    const auto continuation = [&](std::size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 2 || !continuation(1) || !continuation(2))
            return 0;
        // E0 followed by a byte below A0 is an overlong form, and ED followed by a byte above 9F
        // encodes a surrogate.
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        // F0 followed by a byte below 90 is overlong, and F4 followed by a byte above 8F lies
        // beyond U+10FFFF.
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
            return 0;
        return 4;
    }
    // Continuation bytes 80–BF, the overlong leads C0 and C1, and F5–FF all land here.
    return 0;
}

}  // namespace

Utf8Tally TallyUtf8(std::string_view bytes) {
    Utf8Tally tally;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = SequenceLength(bytes, pos);
        // A bad byte counts once and is passed by one, so the next byte is judged afresh. For the
        // cut sequence E4 B8, E4 fails and then B8 fails as a lone continuation byte, which gives
        // 2 invalid bytes.
        if (length == 0) {
            ++tally.invalidBytes;
            ++pos;
        } else {
            ++tally.multiByte;
            pos += length;
        }
    }
    return tally;
}

std::string SanitizedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Start of the run of bytes not yet copied; good bytes are copied in bulk at the next bad byte
    // or at the end.
    std::size_t copied = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = SequenceLength(bytes, pos);
        if (length == 0) {
            out.append(bytes.substr(copied, pos - copied));
            out.append("\xEF\xBF\xBD");
            // Each bad byte becomes three bytes, so the output can outgrow the reserve. For
            // example, "a\xFFb" gives "a", then EF BF BD, then "b".
            copied = ++pos;
        } else {
            pos += length;
        }
    }
    out.append(bytes.substr(copied));
    return out;
}

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // Yields the low six bits, or 0 past the end, so a cut sequence still decodes without overrun.
    const auto trail = [&](std::size_t i) {
        return pos + i < text.size() ? static_cast<char32_t>(static_cast<unsigned char>(text[pos + i]) & 0x3F)
                                     : 0;
    };
    char32_t c = lead;
    std::size_t length = 1;
    // Nothing is checked here: a lone continuation byte falls through and is returned as its own
    // value. Example: E4 B8 AD gives (4<<12)|(0x38<<6)|0x2D = 0x4E2D.
    if (lead >= 0xF0) {
        c = ((lead & 0x07u) << 18) | (trail(1) << 12) | (trail(2) << 6) | trail(3);
        length = 4;
    } else if (lead >= 0xE0) {
        c = ((lead & 0x0Fu) << 12) | (trail(1) << 6) | trail(2);
        length = 3;
    } else if (lead >= 0xC0) {
        c = ((lead & 0x1Fu) << 6) | trail(1);
        length = 2;
    }
    // Clamped so pos never passes the size, which lets the loop in DecodeCodePoints end on cut
    // input.
    pos = std::min(text.size(), pos + length);
    return c;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // text[limit] exists here because the size exceeds limit. For "a" followed by E4 B8 AD with
    // limit 2, the loop backs up from index 2 to 1 and returns "a". With limit 0 the result is
    // empty.
    std::size_t end = limit;
    // A continuation byte at the cut belongs to the character that starts before it (at most 3 back).
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++back) {
        --end;
    }
    return text.substr(0, end);
}

std::string AsciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Each lead byte yields one element, so stray continuation bytes each add their own value.
std::vector<char32_t> DecodeCodePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(NextCodePoint(text, pos));
    return out;
}

}  // namespace lanque
