/*
 * Tests for JsonDocument, which parses JSON text into a value tree, reads and writes it through
 * path strings such as "a.b[1].c", and writes it back out with ToText. Reads report their outcome
 * through TypeOf, where a missing last step gives kAbsentOrNull and a step through a missing, null
 * or scalar value gives kFailed. Texts going in and out are GBK. The General and Translation
 * variants parse alike but differ in what Count counts. Each test builds its own documents, so no
 * state is shared.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/json_document.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using Variant = JsonDocument::Variant;

// A number member reads back as its text ("12"), and Clear leaves an empty object, so ToText gives
// "{}".
TEST(JsonDocument, ReadsTheRewriteReply) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"str":"abc","ck":"85%"})"));
    EXPECT_EQ(document.GetText("str"), "abc");
    EXPECT_EQ(document.GetText("ck"), "85%");
    EXPECT_EQ(document.GetText("missing"), "");

    ASSERT_TRUE(document.Parse(R"({"str":12})"));
    EXPECT_EQ(document.GetText("str"), "12");

    document.Clear();
    EXPECT_EQ(document.GetText("str"), "");
    EXPECT_EQ(document.ToText(), "{}");
}

// Both variants read this nested reply identically, and ToText reproduces the compact input byte
// for byte. "[0][1][0]" picks the second pair and then its first string; "[0][5][0]" runs past the
// two pairs and gives empty text.
TEST(JsonDocument, ReadsTheTranslationReplyInBothVariants) {
    // Texts in and out are GBK: the narrow literals here are GBK bytes.
    const Text reply = R"([[["Hello","你好"],["World","世界"]],null,"zh-CN"])";
    for (Variant variant : {Variant::General, Variant::Translation}) {
        JsonDocument document(variant);
        ASSERT_TRUE(document.Parse(reply));
        EXPECT_EQ(document.Count("[0]"), 2);
        EXPECT_EQ(document.GetText("[0][1][0]"), "World");
        EXPECT_GBK_EQ(document.GetText("[0][0][1]"), "你好");
        EXPECT_EQ(document.GetText("[1]"), "");
        EXPECT_EQ(document.GetText("[2]"), "zh-CN");
        EXPECT_EQ(document.GetText("[0][5][0]"), "");
        EXPECT_EQ(document.ToText(), reply);
    }
}

// Each of these must make Parse return false and leave every query empty, with a count of 0 and
// TypeOf kFailed. They cover truncation, trailing garbage, single quotes, bare keys, script-like
// text, a trailing comma in an object, a lone surrogate, "\x" escapes, hex, leading signs or dots,
// and malformed exponents.
TEST(JsonDocument, UnreadableTextLeavesEveryQueryEmpty) {
    const char* texts[] = {"",           "   \r\n",
                           "null",       "{",
                           "{\"a\":}",   "[1 2]",
                           "'abc'",      "{a:1}",
                           "abc",        "\"open",
                           "[1]]",       "{\"a\":1}x",
                           "alert(1)",   "function(){return 1}()",
                           "{\"a\":1,}", "[,,1",
                           "\x81",       "{\"a\":\"\\ud800\"}",
                           "\"\\x41\"",  "0x10",
                           "[1e400.5]",  "[01e400]",
                           "[-]",        "[1.e400]",
                           "[+1]",       "[.5]"};
    for (const char* text : texts) {
        JsonDocument document;
        EXPECT_FALSE(document.Parse(text)) << text;
        EXPECT_EQ(document.GetText("str"), "") << text;
        EXPECT_EQ(document.GetText("[0]"), "") << text;
        EXPECT_EQ(document.Count("[0]"), 0) << text;
        EXPECT_EQ(document.Count(), 0) << text;
        EXPECT_EQ(document.TypeOf("str"), JsonDocument::kFailed) << text;
        EXPECT_FALSE(document.Has("str")) << text;
    }
    // The two failures leave different states: empty input leaves nothing (ToText "" and TypeOf
    // kAbsentOrNull), while a failed "{" writes out as "null".
    JsonDocument empty;
    empty.Parse("");
    EXPECT_EQ(empty.ToText(), "");
    EXPECT_EQ(empty.TypeOf(), JsonDocument::kAbsentOrNull);
    JsonDocument broken;
    broken.Parse("{");
    EXPECT_EQ(broken.ToText(), "null");
}

// A top-level scalar is a whole document, addressed by the empty path. Asking it for a member
// fails (kFailed) rather than reporting absence.
TEST(JsonDocument, ScalarsAreValuesToo) {
    const struct {
        const char* text;
        const char* asText;
        int type;
    } cases[] = {{"\"abc\"", "abc", JsonDocument::kString},
                 {"5", "5", JsonDocument::kNumber},
                 {" true ", "true", JsonDocument::kBoolean},
                 {"false", "false", JsonDocument::kBoolean}};
    for (const auto& c : cases) {
        JsonDocument document;
        EXPECT_TRUE(document.Parse(c.text)) << c.text;
        EXPECT_EQ(document.GetText(""), c.asText);
        EXPECT_EQ(document.TypeOf(), c.type);
        EXPECT_EQ(document.GetText("x"), "") << "a scalar has no members";
        EXPECT_EQ(document.TypeOf("x"), JsonDocument::kFailed);
    }
}

// Each empty slot between commas becomes null, and one final trailing comma is dropped. For
// example, "[1,,]" gives 1, then null, then the dropped trailing comma, for a count of 2. Commas
// inside strings, including after an escaped quote, are not slots.
TEST(JsonDocument, ArraysWithElidedMembers) {
    const struct {
        const char* text;
        int count;
        const char* json;
    } cases[] = {
        {"[1,,2]", 3, "[1,null,2]"},
        {"[,]", 1, "[null]"},
        {"[,,]", 2, "[null,null]"},
        {"[1,2,]", 2, "[1,2]"},
        {"[1,,]", 2, "[1,null]"},
        {"[ , 1 ]", 2, "[null,1]"},
        {"[\"a,,b\",[,],\"[,]\"]", 3, "[\"a,,b\",[null],\"[,]\"]"},
        {"[\"q\\\",,\",,]", 2, "[\"q\\\",,\",null]"},  // an escaped quote does not end the string
        {"[]", 0, "[]"},
    };
    for (const auto& c : cases) {
        JsonDocument document;
        ASSERT_TRUE(document.Parse(c.text)) << c.text;
        EXPECT_EQ(document.Count(), c.count) << c.text;
        EXPECT_EQ(document.ToText(), c.json) << c.text;
    }
    // An elided slot reads as null (empty text, kAbsentOrNull), and the same double comma inside
    // an object is refused.
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"a":[1,,"x"]})"));
    EXPECT_EQ(document.TypeOf("a[1]"), JsonDocument::kAbsentOrNull);
    EXPECT_EQ(document.GetText("a[1]"), "");
    EXPECT_EQ(document.GetText("a[2]"), "x");
    EXPECT_FALSE(document.Parse(R"({"a":1,,"b":2})")) << "elision belongs to arrays only";
}

// Values beyond double range read as "Infinity"/"-Infinity" but are written as null, and 1e-400
// underflows to "0". Integers at the 64-bit bounds keep their exact digits, while a 30-digit
// integer becomes a double shown with 17 significant digits. Neither case shifts the indexes of
// the later elements.
TEST(JsonDocument, HugeNumbersNeverBreakTheReading) {
    JsonDocument document;
    ASSERT_TRUE(
        document.Parse("[1e400, {\"s\":\"x\"}, -1e999, 1e-400, 18446744073709551615, -9223372036854775808,"
                       " 123456789012345678901234567890, 12.5, 1e20, 2]"));
    EXPECT_EQ(document.GetText("[0]"), "Infinity");
    EXPECT_EQ(document.TypeOf("[0]"), JsonDocument::kNumber);
    EXPECT_EQ(document.GetText("[1].s"), "x");
    EXPECT_EQ(document.GetText("[2]"), "-Infinity");
    EXPECT_EQ(document.GetText("[3]"), "0");
    EXPECT_EQ(document.GetText("[4]"), "18446744073709551615");
    EXPECT_EQ(document.GetText("[5]"), "-9223372036854775808");
    EXPECT_EQ(document.GetText("[6]"), "1.2345678901234568e+29");
    EXPECT_EQ(document.GetText("[7]"), "12.5");
    EXPECT_EQ(document.GetText("[8]"), "100000000000000000000");
    EXPECT_EQ(document.GetText("[9]"), "2") << "numbers after the infinities keep their places";
    EXPECT_EQ(document.ToText().substr(0, 20), "[null,{\"s\":\"x\"},null");

    // Digit count alone never breaks a number: 20000 nines read as Infinity, and a 1 after 20000
    // zeros reads as 0.
    const std::string longNumber = "[" + std::string(20000, '9') + "]";
    ASSERT_TRUE(document.Parse(longNumber));
    EXPECT_EQ(document.GetText("[0]"), "Infinity");
    ASSERT_TRUE(document.Parse("[0." + std::string(20000, '0') + "1]"));
    EXPECT_EQ(document.GetText("[0]"), "0");
}

// Nesting depth is limited. Parse refuses 200000 unclosed brackets, 100000 balanced ones and
// 100000 braces without crashing, yet accepts 400 levels and round-trips them.
TEST(JsonDocument, DeepNestingIsRefusedNotFatal) {
    JsonDocument document;
    EXPECT_FALSE(document.Parse(std::string(200000, '[')));
    EXPECT_FALSE(document.Parse(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_FALSE(document.Parse(std::string(100000, '{')));
    // After a refused parse, queries find nothing.
    EXPECT_EQ(document.GetText("[0]"), "");
    const std::string deep = std::string(400, '[') + "7" + std::string(400, ']');
    ASSERT_TRUE(document.Parse(deep));
    EXPECT_EQ(document.ToText(), deep);
    ASSERT_TRUE(document.Parse("[\"" + std::string(100000, '[') + "\"]")) << "brackets inside a string";
}

// The path grammar allows dotted names, bracketed indexes, and bracketed keys in either quote; a
// quoted index ('1') still indexes an array, and "[0]" on an object looks up the key "0". Negative
// or out-of-range indexes read as absent, while empty steps, unclosed brackets, non-numeric bare
// indexes and names with spaces or a leading digit fail.
TEST(JsonDocument, PathsAndFailedSteps) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"a":{"b":[10,{"c":"deep"}],"n":null,"s":"text"},"0":"zero","名":"值"})"));
    const struct {
        const char* path;
        const char* text;
        int type;
    } cases[] = {
        {"a.b[0]", "10", JsonDocument::kNumber},
        {"a.b[1].c", "deep", JsonDocument::kString},
        {"a['b'][1][\"c\"]", "deep", JsonDocument::kString},
        {"a.b['1'].c", "deep", JsonDocument::kString},
        {"[0]", "zero", JsonDocument::kString},
        {"['0']", "zero", JsonDocument::kString},
        {"名", "值", JsonDocument::kString},
        {"a.b[ 5 ]", "", JsonDocument::kAbsentOrNull},
        {"a.b[-1]", "", JsonDocument::kAbsentOrNull},
        {"a.missing", "", JsonDocument::kAbsentOrNull},
        {"a.n", "", JsonDocument::kAbsentOrNull},
        {"a.missing.x", "", JsonDocument::kFailed},
        {"a.n.x", "", JsonDocument::kFailed},
        {"a.s.length", "", JsonDocument::kFailed},
        {"a.b[0][0]", "", JsonDocument::kFailed},
        {"a", "{\"b\":[10,{\"c\":\"deep\"}],\"n\":null,\"s\":\"text\"}", JsonDocument::kObject},
        {"a.b", "[10,{\"c\":\"deep\"}]", JsonDocument::kArray},
        {"a..b", "", JsonDocument::kFailed},
        {".a", "", JsonDocument::kFailed},
        {"a.", "", JsonDocument::kFailed},
        {"a[", "", JsonDocument::kFailed},
        {"a[x]", "", JsonDocument::kFailed},
        {"a['b'", "", JsonDocument::kFailed},
        {"1a", "", JsonDocument::kFailed},
        {"a b", "", JsonDocument::kFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
        EXPECT_EQ(document.TypeOf(c.path), c.type) << c.path;
    }
    // With the second argument true, GetText returns JSON text. A null gives "null" but a missing
    // member gives "", and GetJson keeps a string's quotes.
    EXPECT_EQ(document.GetText("a.b", true), "[10,{\"c\":\"deep\"}]");
    EXPECT_EQ(document.GetText("a.n", true), "null");
    EXPECT_EQ(document.GetText("a.missing", true), "");
    EXPECT_EQ(document.GetJson("a.s"), "\"text\"");
    EXPECT_EQ(document.GetText("", true), document.ToText());
}

// In General, Count counts only array elements, so an object counts 0. In Translation it also
// counts object members (3 at the root, 2 in "obj"). Scalars, missing values and paths through
// missing values give 0 in both.
TEST(JsonDocument, CountFollowsTheVariant) {
    const struct {
        const char* path;
        int general;
        int translation;
    } cases[] = {{"", 0, 3},  {"arr", 3, 3},     {"obj", 0, 2},       {"s", 0, 0},
                 {"n", 0, 0}, {"nothing", 0, 0}, {"nothing.x", 0, 0}, {"arr[1]", 0, 0}};
    const Text text = R"({"arr":[1,2,3],"obj":{"x":1,"y":2},"s":"abc"})";
    for (const auto& c : cases) {
        JsonDocument general(Variant::General);
        JsonDocument translation(Variant::Translation);
        ASSERT_TRUE(general.Parse(text));
        ASSERT_TRUE(translation.Parse(text));
        EXPECT_EQ(general.Count(c.path), c.general) << c.path;
        EXPECT_EQ(translation.Count(c.path), c.translation) << c.path;
    }
}

// SetText stores the text as a string. ToText escapes the backslash, CR, LF and double quote but
// leaves the single quote as is, and reparsing gives back the same text.
TEST(JsonDocument, SettersStoreTextsExactly) {
    JsonDocument document;
    const Text awkward = "C:\\new\r\n'quote' \"double\" 中文";
    document.SetText("p", awkward);
    EXPECT_EQ(document.GetText("p"), awkward);
    EXPECT_GBK_EQ(document.ToText(), "{\"p\":\"C:\\\\new\\r\\n'quote' \\\"double\\\" 中文\"}");
    JsonDocument reread;
    ASSERT_TRUE(reread.Parse(document.ToText()));
    EXPECT_EQ(reread.GetText("p"), awkward) << "what is written reads back the same";

    // With true the text is parsed as JSON, and an empty raw text makes an empty object. After the
    // malformed and empty raw sets, "bad" is absent or null.
    document.SetText("raw", "[1,{\"k\":true}]", true);
    EXPECT_EQ(document.GetText("raw[1]", true), "{\"k\":true}");
    document.SetText("emptyRaw", "", true);
    EXPECT_EQ(document.TypeOf("emptyRaw"), JsonDocument::kObject);
    document.SetText("bad", "{oops", true);
    document.SetRaw("bad", "{oops");
    document.SetRaw("bad", "");
    EXPECT_FALSE(document.Has("bad"));
    document.SetRaw("r", "\"x\"");
    EXPECT_EQ(document.GetText("r"), "x");

    // GetNumber reads numeric text with surrounding blanks, and gives 0 for blank-only text,
    // non-numeric text and missing members.
    document.SetNumber("n", 42);
    document.SetNumber("f", 0.25);
    EXPECT_EQ(document.GetText("n"), "42");
    EXPECT_EQ(document.GetNumber("f"), 0.25);
    document.SetText("numeric", " 17.5 ");
    EXPECT_EQ(document.GetNumber("numeric"), 17.5);
    for (const char* blank : {"", " \t\r\n"}) {
        document.SetText("blank", blank);
        EXPECT_EQ(document.GetNumber("blank"), 0) << "a text of blanks only is no number";
    }
    EXPECT_EQ(document.GetNumber("p"), 0);
    EXPECT_EQ(document.GetNumber("missing"), 0);

    // Setters never create missing parents. Setting index 3 of a two-element array pads index 2
    // with null, but an index far past the end is refused, which keeps the count at 4.
    document.SetText("missing.child", "x");
    EXPECT_EQ(document.TypeOf("missing"), JsonDocument::kAbsentOrNull) << "no parent, nothing set";
    document.SetText("raw[1].k", "changed");
    EXPECT_EQ(document.GetText("raw[1].k"), "changed");
    document.SetText("raw[3]", "end");
    EXPECT_EQ(document.GetText("raw", true), "[1,{\"k\":\"changed\"},null,\"end\"]");
    document.SetText("raw[99999999]", "far");
    EXPECT_EQ(document.Count("raw"), 4) << "an assignment far past the end is refused";
}

// Push on the default root object turns it into an array. MemberText's second argument is the path
// of the array to index, so (0, "[2]") reads element 0 of [2]. MemberObject past the end gives a
// null document, and RemoveMember ignores out-of-range and negative indexes.
TEST(JsonDocument, ArrayOperations) {
    JsonDocument document;
    document.Push("a");
    EXPECT_EQ(document.ToText(), "[\"a\"]") << "the root object became an array";
    document.Push("{\"k\":1}", "", true);
    document.Push("{bad", "", true);
    document.SetMember(0, "A");
    document.SetMember(2, "[2]", true);
    EXPECT_EQ(document.ToText(), "[\"A\",{\"k\":1},[2]]");
    EXPECT_EQ(document.MemberText(0), "A");
    EXPECT_EQ(document.MemberText(1, "", true), "{\"k\":1}");
    EXPECT_EQ(document.MemberText(0, "[2]"), "2");
    EXPECT_EQ(document.MemberObject(1).GetText("k"), "1");
    EXPECT_EQ(document.MemberObject(7).TypeOf(), JsonDocument::kAbsentOrNull);
    document.RemoveMember(0);
    document.RemoveMember(5);
    document.RemoveMember(-1);
    EXPECT_EQ(document.ToText(), "[{\"k\":1},[2]]");

    // Push with a path appends to the array there, creating it when missing, but does nothing when
    // a parent is missing. RemoveAt removes only indexed elements that exist: the out-of-range
    // index and the bare "list" path leave the array as it was.
    document.ResetAs(JsonDocument::kObject);
    document.Push("x", "list");
    document.Push("y", "list");
    document.Push("z", "list");
    document.Push("first", "scalar.inner");
    EXPECT_EQ(document.ToText(), "{\"list\":[\"x\",\"y\",\"z\"]}");
    document.RemoveAt("list[1]");
    document.RemoveAt("list[9]");
    document.RemoveAt("list");
    EXPECT_EQ(document.GetText("list", true), "[\"x\",\"z\"]");
    document.SetText("s", "text");
    document.Push("p", "s");
    EXPECT_EQ(document.GetText("s", true), "[\"p\"]") << "a non-array target becomes an array";

    // ResetAs gives an empty array for kArray and for 3, and an empty object for 0.
    document.ResetAs(JsonDocument::kArray);
    EXPECT_EQ(document.ToText(), "[]");
    document.ResetAs(3);
    EXPECT_EQ(document.ToText(), "[]");
    document.ResetAs(0);
    EXPECT_EQ(document.ToText(), "{}");
}

// Has is false for null members as well as missing ones. Keys replaces the vector's contents and
// returns the count, with integer-like keys first in ascending order ("2" before "10") and the
// others in insertion order. A non-object gives 0 keys and an empty vector, and an array gives one
// key per element.
TEST(JsonDocument, WholeValueMembersAndKeys) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"b":1,"10":2,"a":null,"2":3,"名":{"x":1}})"));
    EXPECT_TRUE(document.Has("b"));
    EXPECT_FALSE(document.Has("a"));
    EXPECT_FALSE(document.Has("zz"));
    std::vector<Text> keys{"stale"};
    EXPECT_EQ(document.Keys(keys), 5);
    EXPECT_GBK_EQ(keys, (std::vector<Text>{"2", "10", "b", "a", "名"}));
    EXPECT_EQ(document.Keys(keys, "名"), 1);
    EXPECT_EQ(keys, std::vector<Text>{"x"});
    EXPECT_EQ(document.Keys(keys, "b"), 0);
    EXPECT_TRUE(keys.empty());

    // ToText keeps the stored order ("10" before "2"), unlike Keys, and Delete removes object
    // members.
    document.Delete("b");
    document.Delete("名.x");
    EXPECT_GBK_EQ(document.ToText(), "{\"10\":2,\"a\":null,\"2\":3,\"名\":{}}");

    // GetObject returns a separate document, so changing it leaves the source's member empty.
    JsonDocument copy = document.GetObject("名");
    copy.SetText("y", "2");
    EXPECT_EQ(copy.ToText(), "{\"y\":\"2\"}");
    EXPECT_EQ(document.GetText("名", true), "{}") << "the copy is independent";

    // SetWhole replaces the root with a string, or with parsed JSON when true is passed, and
    // unparseable JSON leaves the previous value. Delete on an array element nulls it in place
    // instead of shortening the array.
    document.SetWhole("plain");
    EXPECT_EQ(document.GetText(""), "plain");
    document.SetWhole("[1,,3]", true);
    EXPECT_EQ(document.ToText(), "[1,null,3]");
    EXPECT_EQ(document.Keys(keys), 3);
    document.SetWhole("not json", true);
    EXPECT_EQ(document.ToText(), "[1,null,3]");
    document.Delete("[0]");
    EXPECT_EQ(document.ToText(), "[null,null,3]");
}

// Copies are deep. A move carries the variant along, which is why Count("x") is 1 (Translation
// counts object members), and the moved-from document reads as "{}" and accepts new sets.
TEST(JsonDocument, CopiesAndMovesKeepTheirOwnValues) {
    JsonDocument source(Variant::Translation);
    ASSERT_TRUE(source.Parse(R"({"x":{"y":1}})"));
    JsonDocument copy = source;
    copy.SetText("x.y", "2");
    EXPECT_EQ(source.GetText("x.y"), "1");
    JsonDocument moved = std::move(source);
    EXPECT_EQ(moved.GetText("x.y"), "1");
    EXPECT_EQ(moved.Count("x"), 1) << "the variant moves with the value";
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from document is what is checked
    EXPECT_EQ(source.ToText(), "{}") << "a moved-from document is empty and usable";
    source.SetText("k", "v");
    EXPECT_EQ(source.GetText("k"), "v");
}

TEST(JsonDocument, UnicodeCrossesTheBoundaryAsGbk) {
    JsonDocument document;
    // \u escapes and raw characters read alike; a character GBK cannot hold comes out as "?".
    ASSERT_TRUE(document.Parse("{\"a\":\"\\u4f60\\u597d\",\"b\":\"\\ud83d\\ude00\",\"c\":\"\\u00e9\"}"));
    EXPECT_GBK_EQ(document.GetText("a"), "你好");
    EXPECT_EQ(document.GetText("b"), "?");
    EXPECT_EQ(document.GetText("c"), "é");
    document.SetText("键", "值");
    EXPECT_GBK_EQ(document.GetText("键"), "值");
}

}  // namespace
}  // namespace lanque
