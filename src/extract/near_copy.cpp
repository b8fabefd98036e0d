/*
 * Turns UTF-8 text into a MinHash signature, then compares, bands and serialises such signatures.
 * The text is split into hashed tokens, and each run of consecutive tokens is chained into a
 * shingle hash. Each shingle lowers the running minimum of every hash function. Two signatures are
 * compared place by place. Band keys group places in fixed runs for candidate lookup, and the hex
 * text form round-trips a signature for storage. No state is shared between calls.
 */
#include "extract/near_copy.h"

#include <algorithm>
#include <cstdio>

#include "text/utf8.h"

namespace lanque {

namespace {

// Tokens per shingle. A text with fewer tokens than this still yields one shingle made of all its
// tokens.
constexpr std::size_t kShingleTokens = 4;
// Word tokens are hashed with the FNV-1a step, xor then multiply by this prime, starting from the
// offset below.
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;

// Counts as word characters: ASCII letters and digits, code points from U+00C0 up to U+2000 except
// the multiplication and division signs, and full-width digits and Latin letters. Everything from
// U+0080 to U+00BF separates words.
bool IsWordCharacter(char32_t c) {
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    // Latin, Greek, Cyrillic and the other alphabets below the general punctuation; full-width letters and
    // digits.
    return (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7) || (c >= 0xFF10 && c <= 0xFF19) ||
           (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// The tokens of a UTF-8 text, each hashed: a run of letters and digits, or one CJK character.
std::vector<std::uint64_t> TokenHashes(std::string_view text) {
    std::vector<std::uint64_t> tokens;
    std::uint64_t word = kFnvOffset;
    bool inWord = false;
    // Emits the word being built, if any, and resets the hash so the next word starts from the
    // offset. It runs at every separator, before a CJK character and at the end.
    const auto endWord = [&] {
        if (inWord) {
            tokens.push_back(word);
        }
        inWord = false;
        word = kFnvOffset;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextCodePoint(text, pos);
        // CJK is tested before word characters, so a CJK character ends the current word and is a
        // token on its own.
        if (IsCjk(c)) {
            endWord();
            tokens.push_back((kFnvOffset ^ c) * kFnvPrime);
        } else if (IsWordCharacter(c)) {
            // Only ASCII capitals are folded, so "Word" and "word" give one token while other
            // scripts keep their case.
            word = (word ^ (c >= 'A' && c <= 'Z' ? c + 32 : c)) * kFnvPrime;
            inWord = true;
        } else {
            endWord();
        }
    }
    endWord();
    return tokens;
}

// Spreads every input bit over the whole 64-bit value. It is used both to chain tokens into
// shingles and to derive each hash function.
std::uint64_t Mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

}  // namespace

std::optional<BodyFingerprint> FingerprintOf(std::string_view utf8) {
    const std::vector<std::uint64_t> tokens = TokenHashes(SanitizedUtf8(utf8));
    if (tokens.empty()) {
        return std::nullopt;
    }
    BodyFingerprint fingerprint;
    // Every place starts at the largest 32-bit value, so the first shingle always sets it.
    fingerprint.mins.fill(~std::uint32_t{0});
    // E.g. 10 tokens give 7 shingles, starting at tokens 0 to 6; 2 tokens give a single shingle of
    // both.
    const std::size_t shingles = tokens.size() < kShingleTokens ? 1 : tokens.size() - kShingleTokens + 1;
    for (std::size_t start = 0; start < shingles; ++start) {
        std::uint64_t shingle = 0;
        for (std::size_t k = start; k < std::min(tokens.size(), start + kShingleTokens); ++k) {
            // The chaining is order-dependent: the same tokens in another order give another
            // shingle hash.
            shingle = Mix(shingle ^ tokens[k]);
        }
        // Each hash function is the mix of the shingle's hash with a seed of its own.
        for (std::size_t h = 0; h < kFingerprintHashes; ++h) {
            // Only the low 32 bits of each value are kept as the place's candidate minimum.
            const auto value = static_cast<std::uint32_t>(Mix(shingle ^ (0x9E3779B97F4A7C15ULL * (h + 1))));
            fingerprint.mins[h] = std::min(fingerprint.mins[h], value);
        }
    }
    return fingerprint;
}

double Resemblance(const BodyFingerprint& a, const BodyFingerprint& b) {
    std::size_t same = 0;
    for (std::size_t h = 0; h < kFingerprintHashes; ++h) {
        same += a.mins[h] == b.mins[h] ? 1 : 0;
    }
    return static_cast<double>(same) / kFingerprintHashes;
}

bool IsNearCopy(const BodyFingerprint& a, const BodyFingerprint& b) {
    // E.g. 64 equal places of 128 give 0.5, which counts as a copy because the test is "at least".
    return Resemblance(a, b) >= kNearCopyResemblance;
}

std::vector<std::string> FingerprintBandKeys(const BodyFingerprint& fingerprint) {
    std::vector<std::string> keys;
    for (std::size_t band = 0; band < kFingerprintBands; ++band) {
        // Seeding with the band number keeps equal values in different bands from giving the same
        // key. Band b covers places 4b to 4b+3.
        std::uint64_t hash = band;
        for (std::size_t k = 0; k < kFingerprintBandWidth; ++k) {
            hash = Mix(hash ^ fingerprint.mins[band * kFingerprintBandWidth + k]);
        }
        char key[16];
        // Band numbers stay below 32, so a key is always 2 digits, a colon and 8 hex digits: 11
        // characters, within the 16-byte buffer.
        std::snprintf(key, sizeof key, "%02zu:%08x", band, static_cast<unsigned>(hash & 0xFFFFFFFFU));
        keys.emplace_back(key);
    }
    return keys;
}

std::string FingerprintText(const BodyFingerprint& fingerprint) {
    std::string text;
    text.reserve(kFingerprintHashes * 8);
    char hex[9];
    for (std::uint32_t value : fingerprint.mins) {
        // Eight zero-padded lowercase digits per place, in place order, so the text is always 1024
        // characters.
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(value));
        text += hex;
    }
    return text;
}

std::optional<BodyFingerprint> FingerprintFromText(std::string_view text) {
    if (text.size() != kFingerprintHashes * 8) {
        return std::nullopt;
    }
    BodyFingerprint fingerprint;
    for (std::size_t h = 0; h < kFingerprintHashes; ++h) {
        std::uint32_t value = 0;
        for (char c : text.substr(h * 8, 8)) {
            // Only lowercase hex is accepted, matching FingerprintText. Any other character,
            // uppercase included, rejects the whole text.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        fingerprint.mins[h] = value;
    }
    return fingerprint;
}

}  // namespace lanque
