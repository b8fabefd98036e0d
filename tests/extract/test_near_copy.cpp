/*
 * Tests the near-copy detector. It reduces an article body to a BodyFingerprint, compares two
 * fingerprints with Resemblance and IsNearCopy, and splits a fingerprint into band keys. Article
 * builds bodies of numbered, distinct sentences, so copies, trimmed copies and unrelated texts can
 * be made on demand. Fingerprints are also turned into text and read back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/near_copy.h"

namespace lanque {
namespace {

// An article of distinct sentences: "Sentence N tells of TOPIC and its number N." repeated.
std::string Article(const std::string& topic, int sentences, int first = 0) {
    // Every fifth sentence ends with a paragraph break, so texts mix spacing. For i = 4 and topic
    // rivers this gives "Sentence 4 tells of rivers and figure 28." followed by a blank line.
    std::string text;
    for (int i = first; i < first + sentences; ++i) {
        text += "Sentence " + std::to_string(i) + " tells of " + topic + " and figure " +
                std::to_string(i * 7) + (i % 5 == 4 ? ".\n\n" : ". ");
    }
    return text;
}

// Fails the test when the text gives no fingerprint, then carries on with an empty one.
BodyFingerprint Of(const std::string& text) {
    const std::optional<BodyFingerprint> fingerprint = FingerprintOf(text);
    EXPECT_TRUE(fingerprint.has_value());
    return fingerprint.value_or(BodyFingerprint{});
}

// True when any band has the same key in both fingerprints. Keys are matched by position only: key
// i of one against key i of the other.
bool ShareABand(const BodyFingerprint& a, const BodyFingerprint& b) {
    const std::vector<std::string> x = FingerprintBandKeys(a);
    const std::vector<std::string> y = FingerprintBandKeys(b);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i]) {
            return true;
        }
    }
    return false;
}

TEST(NearCopy, CopiesWithASentenceAddedOrTakenOutOrOtherSpacingAreFoundAndOtherArticlesAreNot) {
    const std::string original = Article("rivers", 30);
    const std::string chinese =
        "河流的水位在今年夏天明显上涨，沿岸居民提前做好了准备。" + Article("河流", 20);
    struct Case {
        const char* what;
        std::string a, b;
        bool copy;
    } cases[] = {
        {"the same text", original, original, true},
        {"a sentence added", original, "A new first line added by the site. " + original, true},
        {"a sentence taken out", original, Article("rivers", 29, 1), true},
        {"other spacing and letter case", original, "  " + original + "\n\nREAD MORE", true},
        {"a Chinese sentence taken out", chinese, Article("河流", 20), true},
        {"another topic", original, Article("mountains", 30), false},
        {"another part of the same topic", Article("rivers", 30), Article("rivers", 30, 30), false},
    };
    // Copies must also share a band; a pair that is not a copy may still share one, so that case
    // is not checked.
    for (const Case& c : cases) {
        const BodyFingerprint a = Of(c.a);
        const BodyFingerprint b = Of(c.b);
        EXPECT_EQ(IsNearCopy(a, b), c.copy) << c.what << ": " << Resemblance(a, b);
        if (c.copy) {
            EXPECT_TRUE(ShareABand(a, b)) << c.what;
        }
    }
}

TEST(NearCopy, ATextWithoutAWordHasNoFingerprintAndAFingerprintSurvivesItsText) {
    // Text with no word in it, only spaces and punctuation, gives no fingerprint.
    EXPECT_FALSE(FingerprintOf("").has_value());
    EXPECT_FALSE(FingerprintOf(" ,.!\n—").has_value());
    const BodyFingerprint fingerprint = Of(Article("lakes", 3));
    const std::string text = FingerprintText(fingerprint);
    // The text form is 1024 characters long; dropping one character, or replacing the first with
    // "g", makes it unreadable.
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(FingerprintFromText(text), fingerprint);
    EXPECT_FALSE(FingerprintFromText(text.substr(1)).has_value());
    EXPECT_FALSE(FingerprintFromText("g" + text.substr(1)).has_value());
}

}  // namespace
}  // namespace lanque
