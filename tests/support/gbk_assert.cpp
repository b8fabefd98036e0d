/*
 * Makes GBK byte strings readable in gtest failure messages. GbkForDisplay walks the bytes and
 * turns each valid two-byte GBK pair into UTF-8 through GbkToUtf8. Other bytes are escaped
 * C-style. GbkEqual compares the raw bytes and builds these displays only when the sides differ.
 * The result is reported through Unequal, which also converts the expression text.
 */
#include "support/gbk_assert.h"

#include <cstdio>

#include "text/encodings.h"

namespace lanque::test {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    // Printable ASCII (0x20 to 0x7E) is kept as is; any other byte shows as hex, so 0x80 becomes
    // \x80.
    if (byte < 0x20 || byte >= 0x7F) {
        char hex[5];
        // Four characters plus the terminating null fit the five-byte buffer.
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
    } else {
        out += static_cast<char>(byte);
    }
}

bool IsGbkPair(std::string_view text, std::size_t pos) {
    // A possible lead byte in the last position has no trail byte, so it is escaped on its own.
    if (pos + 1 >= text.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[pos]);
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    // Lead 0x81 to 0xFE and trail 0x40 to 0xFE, excluding 0x7F: 0xC4 0xE3 qualifies, 0xC4 0x7F
    // does not.
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

std::string ListForDisplay(const std::vector<Text>& texts) {
    std::string out = "{ ";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i ? ", " : "") + GbkForDisplay(texts[i]);
    }
    return out + " }";
}

testing::AssertionResult Unequal(const char* firstExpression, const char* secondExpression,
                                 const std::string& first, const std::string& second) {
    // The expressions' own literals were compiled to GBK as well.
    return testing::AssertionFailure() << "Expected equality of these GBK texts (shown as UTF-8):\n  "
                                       << GbkToUtf8(firstExpression) << "\n    Which is: " << first << "\n  "
                                       << GbkToUtf8(secondExpression) << "\n    Which is: " << second;
}

}  // namespace

std::string GbkForDisplay(std::string_view gbk) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < gbk.size();) {
        // A pair within the ranges that still converts to nothing falls through. Only its lead
        // byte is escaped, and the scan resumes at the trail byte.
        if (IsGbkPair(gbk, pos)) {
            const Text utf8 = GbkToUtf8(gbk.substr(pos, 2));
            if (!utf8.empty()) {
                out += utf8;
                pos += 2;
                continue;
            }
        }
        AppendEscaped(out, static_cast<unsigned char>(gbk[pos]));
        ++pos;
    }
    return out + "\"";
}

testing::AssertionResult GbkEqual(const char* firstExpression, const char* secondExpression,
                                  std::string_view first, std::string_view second) {
    // Equality is byte for byte; display strings are built only for a failure.
    if (first == second) {
        return testing::AssertionSuccess();
    }
    return Unequal(firstExpression, secondExpression, GbkForDisplay(first), GbkForDisplay(second));
}

testing::AssertionResult GbkEqual(const char* firstExpression, const char* secondExpression,
                                  const std::vector<Text>& first, const std::vector<Text>& second) {
    // The lists compare element by element, so a difference in order or length fails too.
    if (first == second) {
        return testing::AssertionSuccess();
    }
    return Unequal(firstExpression, secondExpression, ListForDisplay(first), ListForDisplay(second));
}

}  // namespace lanque::test
