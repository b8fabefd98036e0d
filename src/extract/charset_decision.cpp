#include "extract/charset_decision.h"

#include <algorithm>
#include <bitset>
#include <cstdint>

#include <iconv.h>

#include "text/encodings.h"
#include "text/utf8.h"

namespace lanque {

namespace {

// How far into the page a meta declaration is looked for: past long heads of scripts, not the whole page.
constexpr std::size_t kMetaScanBytes = 16 * 1024;
// How much of the page the legacy decoders are tried on.
constexpr std::size_t kDetectionSample = 512 * 1024;
// How much of a page in a legacy charset is converted at a time.
constexpr std::size_t kDecodeStep = 256 * 1024;

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// The label after "charset" at pos (spaces, "=", an optional quote); empty when none follows.
std::string LabelAfter(std::string_view text, std::size_t pos) {
    auto skipSpaces = [&] {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    };
    skipSpaces();
    if (pos >= text.size() || text[pos] != '=')
        return {};
    ++pos;
    skipSpaces();
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\''))
        ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && IsLabelChar(text[pos]))
        ++pos;
    return AsciiLowercase(text.substr(start, pos - start));
}

// The first "charset=label" in the text, the name in any letter case.
std::string FirstCharsetLabel(std::string_view text) {
    const std::string lowered = AsciiLowercase(text);
    for (std::size_t at = lowered.find("charset"); at != std::string::npos;
         at = lowered.find("charset", at + 1)) {
        std::string label = LabelAfter(text, at + 7);
        if (!label.empty())
            return label;
    }
    return {};
}

bool IconvKnows(const std::string& name) {
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// The label as one this program decodes with; the WHATWG aliases browsers follow (a "gb2312" page is read
// as GBK, a "iso-8859-1" one as windows-1252). Empty for a label nobody knows.
std::string CanonicalCharset(const std::string& label) {
    static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
        {"utf-8", "utf-8"},
        {"utf8", "utf-8"},
        {"unicode-1-1-utf-8", "utf-8"},
        {"gb2312", "gb18030"},
        {"gbk", "gb18030"},
        {"x-gbk", "gb18030"},
        {"gb18030", "gb18030"},
        {"gb_2312-80", "gb18030"},
        {"cp936", "gb18030"},
        {"csgb2312", "gb18030"},
        {"euc-cn", "gb18030"},
        {"chinese", "gb18030"},
        {"big5", "big5"},
        {"big5-hkscs", "big5"},
        {"cn-big5", "big5"},
        {"x-x-big5", "big5"},
        {"csbig5", "big5"},
        {"iso-8859-1", "windows-1252"},
        {"latin1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"windows-1252", "windows-1252"},
        {"cp1252", "windows-1252"},
        {"utf-16", "utf-16le"},
        {"utf-16le", "utf-16le"},
        {"utf-16be", "utf-16be"},
    };
    for (const auto& [alias, name] : kAliases) {
        if (label == alias)
            return std::string(name);
    }
    return !label.empty() && IconvKnows(label) ? label : std::string();
}

const char* IconvName(const std::string& charset) {
    if (charset == "gb18030")
        return "GB18030";
    if (charset == "big5")
        return "BIG5-HKSCS";
    if (charset == "windows-1252")
        return "CP1252";
    if (charset == "utf-16le")
        return "UTF-16LE";
    if (charset == "utf-16be")
        return "UTF-16BE";
    return charset.c_str();
}

// The most frequent Chinese characters, simplified and traditional: text decoded with the right charset is
// full of them, the same bytes read with the wrong one almost never.
const std::bitset<0x10000>& CommonHanzi() {
    static const std::bitset<0x10000> set = [] {
        static constexpr std::u8string_view kCommon =
            u8"的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于着下自之年过发"
            u8"后作里"
            u8"用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心她本前开但因只"
            u8"从想实"
            u8"日者意无力它与长把机十民第公此已工使情明性知全三又关点正业外将两高间由问很最重并物手应向头文体"
            u8"政美相"
            u8"見這個們來為國說時會對過發後裡經麼學現當沒動還進樣與長機開從實點業將兩間問體關東車電話記認讓應"
            u8"該無"
            u8"年月日市新网报记者区省县服务公司产品网站";
        std::bitset<0x10000> bits;
        for (const char32_t c : DecodeCodePoints(AsBytes(kCommon))) {
            if (c < 0x10000)
                bits.set(c);
        }
        return bits;
    }();
    return set;
}

struct LegacyFit {
    std::string charset;
    long long score = 0;
};

// How well the sample reads in a legacy Chinese charset: common characters found, less the bytes that did
// not decode.
LegacyFit TryChinese(std::string_view sample, const std::string& charset) {
    const std::string decoded = ConvertCodePage(sample, IconvName(charset), "UTF-8");
    const auto questionMarks = [](std::string_view text) {
        return std::count(text.begin(), text.end(), '?');
    };
    const long long failures = std::max<long long>(0, questionMarks(decoded) - questionMarks(sample));
    long long common = 0;
    const std::bitset<0x10000>& commonHanzi = CommonHanzi();
    for (const char32_t c : DecodeCodePoints(decoded)) {
        if (c < 0x10000 && commonHanzi.test(c))
            ++common;
    }
    return {charset, common * 2 - failures * 3};
}

// Bytes above 0x7F standing alone between ASCII bytes, as accented letters in a Latin text do; Chinese
// legacy text comes in pairs.
bool LooksLatin(std::string_view sample) {
    std::size_t high = 0;
    std::size_t alone = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (static_cast<unsigned char>(sample[i]) < 0x80)
            continue;
        ++high;
        const bool before = i == 0 || static_cast<unsigned char>(sample[i - 1]) < 0x80;
        const bool after = i + 1 == sample.size() || static_cast<unsigned char>(sample[i + 1]) < 0x80;
        alone += before && after;
    }
    return high > 0 && alone * 2 > high;
}

std::string DetectLegacy(std::string_view page) {
    const std::string_view sample = page.substr(0, kDetectionSample);
    if (LooksLatin(sample))
        return "windows-1252";
    const LegacyFit gb = TryChinese(sample, "gb18030");
    const LegacyFit big5 = TryChinese(sample, "big5");
    return big5.score > gb.score ? big5.charset : gb.charset;
}

// Whether the bytes read as UTF-8: no more than one broken sequence in fifty good ones, so that a page cut
// in the middle of a character or holding one stray byte still counts.
bool ReadsAsUtf8(const Utf8Tally& tally) {
    return tally.invalidBytes == 0 || tally.invalidBytes * 50 <= tally.multiByte;
}

// A declared charset checked against the bytes: UTF-8 wins over a legacy declaration when the page holds
// enough well-formed UTF-8 to rule chance out, detection over a UTF-8 declaration the bytes break.
CharsetDecision Checked(const std::string& declared, CharsetSource source, std::string_view page,
                        const Utf8Tally& tally) {
    if (declared == "utf-8") {
        return ReadsAsUtf8(tally) ? CharsetDecision{declared, source}
                                  : CharsetDecision{DetectLegacy(page), CharsetSource::Detected};
    }
    if (declared.starts_with("utf-16"))
        return {declared, source};
    if (tally.multiByte >= 3 && ReadsAsUtf8(tally))
        return {"utf-8", CharsetSource::Detected};
    return {declared, source};
}

}  // namespace

std::string CharsetInContentType(std::string_view headers) {
    const std::string lowered = AsciiLowercase(headers);
    for (std::size_t line = lowered.find("content-type"); line != std::string::npos;
         line = lowered.find("content-type", line + 1)) {
        const std::size_t end = std::min(lowered.find('\n', line), headers.size());
        std::string label = FirstCharsetLabel(headers.substr(line, end - line));
        if (!label.empty())
            return label;
    }
    // A bare value ("text/html; charset=gbk") without its header name.
    return lowered.find("content-type") == std::string::npos && lowered.find(':') == std::string::npos
               ? FirstCharsetLabel(headers)
               : std::string();
}

std::string CharsetInMeta(std::string_view page) {
    const std::string_view head = page.substr(0, kMetaScanBytes);
    const std::string lowered = AsciiLowercase(head);
    for (std::size_t meta = lowered.find("<meta"); meta != std::string::npos;
         meta = lowered.find("<meta", meta + 5)) {
        const std::size_t end = lowered.find('>', meta);
        if (end == std::string::npos)
            break;
        std::string label = FirstCharsetLabel(head.substr(meta, end - meta));
        if (!label.empty())
            return label;
    }
    return {};
}

CharsetDecision DecideCharset(std::string_view page, std::string_view headers) {
    if (page.starts_with("\xEF\xBB\xBF"))
        return {"utf-8", CharsetSource::ByteOrderMark};
    if (page.starts_with("\xFF\xFE"))
        return {"utf-16le", CharsetSource::ByteOrderMark};
    if (page.starts_with("\xFE\xFF"))
        return {"utf-16be", CharsetSource::ByteOrderMark};
    const Utf8Tally tally = TallyUtf8(page);
    if (std::string header = CanonicalCharset(CharsetInContentType(headers)); !header.empty())
        return Checked(header, CharsetSource::Header, page, tally);
    if (std::string meta = CanonicalCharset(CharsetInMeta(page)); !meta.empty())
        return Checked(meta == "utf-16le" || meta == "utf-16be" ? "utf-8" : meta, CharsetSource::Meta, page,
                       tally);
    if (ReadsAsUtf8(tally))
        return {"utf-8", CharsetSource::Detected};
    return {DetectLegacy(page), CharsetSource::Detected};
}

std::string DecodeToUtf8(std::string_view page, const CharsetDecision& charset) {
    std::string decoded;
    if (charset.name == "utf-8") {
        decoded = SanitizedUtf8(page.starts_with("\xEF\xBB\xBF") ? page.substr(3) : page);
    } else if (charset.name.starts_with("utf-16")) {
        decoded =
            SanitizedUtf8(ConvertCodePage(page.substr(charset.source == CharsetSource::ByteOrderMark ? 2 : 0),
                                          IconvName(charset.name), "UTF-8"));
    } else {
        // Two bytes of a legacy Chinese character become three in UTF-8.
        const auto high = std::count_if(page.begin(), page.end(), [](char c) { return (c & 0x80) != 0; });
        decoded.reserve(page.size() + static_cast<std::size_t>(high) / 2 + 16);
        // Piece by piece, each cut after a ">" or a line break (never the second byte of a character in
        // the single- and double-byte charsets), so a large page is never held twice over in full.
        for (std::string_view rest = page; !rest.empty();) {
            const std::size_t mark =
                rest.size() <= kDecodeStep ? std::string_view::npos : rest.find_first_of(">\n", kDecodeStep);
            const std::size_t cut = mark == std::string_view::npos ? rest.size() : mark + 1;
            decoded += ConvertCodePage(rest.substr(0, cut), IconvName(charset.name), "UTF-8");
            rest.remove_prefix(cut);
        }
        if (TallyUtf8(decoded).invalidBytes > 0)
            decoded = SanitizedUtf8(decoded);
    }
    std::replace(decoded.begin(), decoded.end(), '\0', ' ');
    return decoded;
}

}  // namespace lanque
