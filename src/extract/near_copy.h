#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fingerprints of article bodies that two copies of one article share: the same text reposted under another
// address, with other navigation around it, another title, a sentence added or taken out.
//
// A fingerprint is a MinHash signature: over the body's shingles of four tokens (a token being a run of
// letters and digits or one CJK character, as the extraction's quality measure counts them), the least
// value of each of 128 hash functions. The share of equal places in two signatures estimates the share of
// shingles the two bodies have in common; from half on they are copies. To find candidates without
// comparing every stored body, the signature is cut into 32 bands of 4 places; a copy shares at least one
// whole band with its original all but never below that resemblance, a different body almost never.
// (SimHash, one 64-bit value, caught only 72 % of the copies of the shared pages within 3 bits, and a
// sentence added to a short body moved it by up to 27 bits; MinHash caught all but a few of them with no
// false pair among different pages: bench/bench_near_copy.)
namespace lanque {

inline constexpr std::size_t kFingerprintHashes = 128;
inline constexpr std::size_t kFingerprintBandWidth = 4;
inline constexpr std::size_t kFingerprintBands = kFingerprintHashes / kFingerprintBandWidth;
// The least share of equal places of two copies.
inline constexpr double kNearCopyResemblance = 0.5;

struct BodyFingerprint {
    std::array<std::uint32_t, kFingerprintHashes> mins{};
    bool operator==(const BodyFingerprint&) const = default;
};

// The fingerprint of a UTF-8 text; nullopt for a text without a token.
std::optional<BodyFingerprint> FingerprintOf(std::string_view utf8);

// The estimated share of shingles two bodies have in common, from 0 to 1.
double Resemblance(const BodyFingerprint& a, const BodyFingerprint& b);
bool IsNearCopy(const BodyFingerprint& a, const BodyFingerprint& b);

// The fingerprint's bands as keys, "NN:" and eight hex digits each; two bodies sharing one key are
// candidates.
std::vector<std::string> FingerprintBandKeys(const BodyFingerprint& fingerprint);

// The fingerprint as 1024 hex digits, and back (nullopt for a text that is not one).
std::string FingerprintText(const BodyFingerprint& fingerprint);
std::optional<BodyFingerprint> FingerprintFromText(std::string_view text);

}  // namespace lanque
