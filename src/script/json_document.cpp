/*
 * Holds one JSON value (an nlohmann ordered_json) behind a State that each document owns. The
 * State also keeps a flag for the "absent" value that an all-blank text reads as. Texts cross the
 * boundary as GBK: they are converted to UTF-8 on the way in and back on the way out. Reading
 * first rewrites lenient text into standard JSON with Prepare, then parses it with the Builder
 * event handler, which puts back out-of-range numbers as infinities. Paths are parsed into name
 * and index steps that Resolve walks. Every public operation runs inside Guarded, so anything a
 * library throws becomes the empty or default result.
 */
#include "script/json_document.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "text/cutters.h"
#include "text/encodings.h"
#include "text/gbk.h"

namespace lanque {

using Json = nlohmann::ordered_json;

// Reached through m_state, so a move can swap it. Copy construction and copy assignment copy the
// whole value into a separate State.
struct JsonDocument::State {
    Json value = Json::object();
    bool absent = false;  // the value of an empty text: not even null
};

namespace {

// Deeper texts are refused rather than risk the stack in the writer and in copies.
constexpr std::size_t kMaxDepth = 512;
// How far past its end an assignment to an element may grow an array (the gap fills with null).
constexpr std::size_t kMaxGrowth = 1u << 16;

// The four JSON whitespace characters. Read also uses this to treat an all-blank text as absent,
// and path parsing uses it to skip or end names.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The boundary conversions; ASCII is the same in both code pages and skips the converter.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
std::string ToUtf8(std::string_view gbk) {
    return IsAscii(gbk) ? std::string(gbk) : GbkToUtf8(gbk);
}
Text ToGbk(std::string_view utf8) {
    return IsAscii(utf8) ? Text(utf8) : Utf8ToGbk(utf8);
}

// ---- Reading ------------------------------------------------------------------------------------------

// +1 or -1 when a number token lies beyond the double range (the reader then takes it as an infinity, as
// a script engine would), 0 otherwise; an underflow reads as the parser reads it.
// True when the token is a number as JSON writes it: -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?
bool IsJsonNumber(std::string_view token) {
    // Example: "-0.5e+3" passes through the sign, the lone 0, ".5" and "e+3", and i ends at the
    // size. "01" fails because the 1 after the lone 0 is left over. "1." fails because no digit
    // follows the point.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == token.size();
}

// Only a well-formed token that from_chars reports out of range is examined. Its decimal order is
// then worked out to tell an overflow, which gets a sign, from an underflow, which gets 0.
int OverflowSign(std::string_view token) {
    if (!IsJsonNumber(token)) {
        return 0;  // left for the parser to refuse
    }
    double ignored = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), ignored);
    if (result.ec != std::errc::result_out_of_range) {
        return 0;
    }
    std::size_t i = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (negative)
        ++i;
    // Counts integer digits from the first non-zero one, or subtracts one for each zero after the
    // point before a significant digit. For example, "123.4" gives 3 and "0.05" gives -1.
    long long magnitude = 0;  // decimal position of the first significant digit
    bool significant = false;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (significant || token[i] != '0') {
            significant = true;
            ++magnitude;
        }
    }
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            if (!significant) {
                if (token[i] != '0')
                    significant = true;
                else
                    --magnitude;
            }
        }
    }
    long long exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < token.size() && token[i] == '-';
        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            ++i;
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            // The exponent is capped at 1e9 so a long run of digits cannot overflow the long long;
            // the cap still lies far outside the double range.
            exponent = std::min(exponent * 10 + (token[i] - '0'), 1000000000LL);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Example: "1e400" gives 1 + 400 > 0, so +1. In "-0.001e-400", the fraction zeros make the
    // magnitude -2, and -2 - 400 <= 0, so 0: an underflow is left to the parser.
    if (!significant || magnitude + exponent <= 0) {
        return 0;
    }
    return negative ? -1 : 1;
}

// The text made standard JSON: an elided array member becomes null, a trailing comma before "]" goes,
// and a number beyond the double range becomes 0 with its place remembered. Strings are copied as they
// are. nullopt when the nesting is too deep.
struct Prepared {
    std::string text;
    std::map<std::size_t, int> overflows;  // number ordinal -> sign of its infinity
};

// Makes one pass, copying characters except where a rule applies. Example: "[,1,,]" becomes
// "[null,1,null]". The first comma follows "[" and gains a null before it; the second comma
// follows a value; the third follows a comma and gains a null; the closing "]" then erases the
// last comma.
std::optional<Prepared> Prepare(std::string_view utf8) {
    Prepared out;
    out.text.reserve(utf8.size() + 16);
    // The stack of open brackets. Reaching kMaxDepth refuses the whole text.
    std::vector<char> open;
    char previous = 0;  // the last significant character outside strings: '[', '{', ',', or 'v' for a value
    // The position in out.text of the latest comma. Only blanks can come between it and a
    // following "]" while previous is still ',', so erasing at this position removes exactly that
    // comma.
    std::size_t lastComma = 0;
    // The ordinal of each number token, in the same order the parser reports number events.
    // Strings are copied whole, so digits inside them are never counted. This ordinal is the key
    // Builder::Number looks up.
    std::size_t numbers = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '"') {
            const std::size_t start = i;
            // A backslash skips the next character, so an escaped quote does not end the string.
            for (++i; i < utf8.size() && utf8[i] != '"'; ++i) {
                if (utf8[i] == '\\')
                    ++i;
            }
            // An unterminated string runs to the end of the text, because substr clamps the
            // length; the parser then refuses it.
            out.text.append(utf8.substr(start, i - start + 1));
            previous = 'v';
            continue;
        }
        if (IsBlank(c)) {
            out.text.push_back(c);
            continue;
        }
        const bool inArray = !open.empty() && open.back() == '[';
        if (c == '[' || c == '{') {
            if (open.size() >= kMaxDepth)
                return std::nullopt;
            open.push_back(c);
            out.text.push_back(c);
            previous = c;
        } else if (c == ']' || c == '}') {
            // A trailing comma is dropped only before "]". In an object it stays and the parser
            // refuses it.
            if (c == ']' && inArray && previous == ',') {
                out.text.erase(lastComma, 1);
            }
            // Unbalanced closers are copied anyway; the parser reports the mismatch.
            if (!open.empty())
                open.pop_back();
            out.text.push_back(c);
            previous = 'v';
        } else if (c == ',') {
            // An elided array member: a comma that directly follows "[" or another comma.
            if (inArray && (previous == '[' || previous == ',')) {
                out.text.append("null");
            }
            lastComma = out.text.size();
            out.text.push_back(c);
            previous = ',';
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t start = i;
            // Takes every following character that can appear in a number. Whether the run is a
            // valid number is left to OverflowSign and the parser.
            while (i + 1 < utf8.size() &&
                   std::string_view("0123456789+-.eE").find(utf8[i + 1]) != std::string_view::npos) {
                ++i;
            }
            const std::string_view token = utf8.substr(start, i - start + 1);
            if (const int sign = OverflowSign(token); sign != 0) {
                out.overflows[numbers] = sign;
                // The 0 keeps the text parseable. Its ordinal lets the Builder replace it with an
                // infinity.
                out.text.push_back('0');
            } else {
                out.text.append(token);
            }
            ++numbers;
            previous = 'v';
        } else {
            // Letters such as those of true or null mark a value, so a comma after them is not
            // taken as an elision.
            out.text.push_back(c);
            previous = 'v';
        }
    }
    return out;
}

// Builds the value from the parser's events, putting the remembered infinities back in their places.
class Builder : public nlohmann::json_sax<Json> {
public:
    // Keeps a reference to the overflow map, so the Prepared it came from must outlive the parse,
    // as it does in Read.
    explicit Builder(const std::map<std::size_t, int>& overflows) : m_overflows(overflows) {}
    Json& root() { return m_root; }

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Number(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Number(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Number(Json(value)); }
    bool string(string_t& value) override { return Put(Json(std::move(value))); }
    // Returning false from any event stops sax_parse, which then reports failure.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& value) override {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Returns where the next value goes. That is the root when no container is open, a fresh null
    // element appended to an array, or the member named by the last key in an object.
    Json* Slot() {
        if (m_open.empty())
            return &m_root;
        Json& top = *m_open.back();
        if (top.is_array()) {
            top.push_back(nullptr);
            return &top.back();
        }
        return &top[m_key];  // a repeated name keeps its first place and takes the last value
    }
    bool Put(Json&& value) {
        *Slot() = std::move(value);
        return true;
    }
    bool Number(Json&& value) {
        // m_numbers counts every number event in the order Prepare counted the tokens. A hit means
        // this value is the 0 placeholder.
        const auto overflow = m_overflows.find(m_numbers++);
        if (overflow != m_overflows.end()) {
            // The stored sign times infinity gives +inf or -inf as a double.
            value = overflow->second * std::numeric_limits<double>::infinity();
        }
        return Put(std::move(value));
    }
    bool Open(Json&& container) {
        Json* slot = Slot();
        *slot = std::move(container);
        // Only the innermost open container ever gains elements. The stored pointers to the
        // enclosing containers therefore stay valid while those containers are open.
        m_open.push_back(slot);
        return true;
    }
    bool Close() {
        if (!m_open.empty())
            m_open.pop_back();
        return true;
    }

    const std::map<std::size_t, int>& m_overflows;
    Json m_root;
    std::vector<Json*> m_open;
    string_t m_key;
    std::size_t m_numbers = 0;
};

// Absent is a blank text; Unreadable covers any failure, including too-deep nesting.
enum class ReadResult { Value, Absent, Unreadable };

// Reads a GBK text as one value.
ReadResult Read(std::string_view gbk, Json& value) {
    // An empty or all-blank text is absent without being parsed.
    if (std::all_of(gbk.begin(), gbk.end(), IsBlank)) {
        return ReadResult::Absent;
    }
    try {
        const auto prepared = Prepare(ToUtf8(gbk));
        if (!prepared)
            return ReadResult::Unreadable;
        Builder builder(prepared->overflows);
        if (!Json::sax_parse(prepared->text, &builder))
            return ReadResult::Unreadable;
        value = std::move(builder.root());
        return ReadResult::Value;
    } catch (...) {
        return ReadResult::Unreadable;
    }
}

// The value a raw argument text denotes; nullopt when it denotes none (so nothing is set).
std::optional<Json> ReadRaw(std::string_view gbk) {
    Json value;
    if (Read(gbk, value) != ReadResult::Value)
        return std::nullopt;
    return value;
}

// A plain text becomes a JSON string after conversion to UTF-8.
Json StringValue(std::string_view gbk) {
    return Json(ToUtf8(gbk));
}

// ---- Writing ------------------------------------------------------------------------------------------

Text Dump(const Json& value) {
    try {
        // Writes compactly (indent -1) with non-ASCII left unescaped, replaces invalid UTF-8
        // instead of throwing, and converts the result back to GBK. The library writes non-finite
        // floats as null, so a restored infinity dumps as null.
        return ToGbk(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        return {};
    }
}

Text NumberText(double number) {
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number > 0 ? "Infinity" : "-Infinity";
    if (number == 0)
        return "0";
    char buffer[400];
    const bool integral = std::trunc(number) == number && std::fabs(number) < 1e21;
    const auto result = integral
                            ? std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, number);
    return result.ec == std::errc() ? Text(buffer, result.ptr) : Text();
}

// Strings come out without quotes, integers exactly, floats via NumberText, and containers as
// compact JSON. Null, and any other type, gives the empty text.
Text ValueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return ToGbk(value.get_ref<const Json::string_t&>());
        case Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return NumberText(value.get<double>());
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::object:
        case Json::value_t::array:
            return Dump(value);
        default:
            return {};
    }
}

// ---- Paths --------------------------------------------------------------------------------------------

struct Step {
    bool isIndex = false;
    long long index = 0;
    std::string name;  // UTF-8
};
using Path = std::vector<Step>;

Step IndexStep(long long index) {
    return Step{true, index, {}};
}

// A name runs until a dot, a bracket, a quote or a blank.
bool IsNameChar(char c) {
    return c != '.' && c != '[' && c != ']' && c != '\'' && c != '"' && !IsBlank(c);
}

// Reads "[...]" at i: an integer index or a quoted name.
bool ReadBracket(std::string_view path, std::size_t& i, Path& steps) {
    // Skips the "[" and then any blanks before the index or quote.
    ++i;
    while (i < path.size() && IsBlank(path[i]))
        ++i;
    if (i >= path.size())
        return false;
    Step step;
    if (path[i] == '\'' || path[i] == '"') {
        const char quote = path[i++];
        for (; i < path.size() && path[i] != quote; ++i) {
            // A backslash takes the next character literally, so ['a\'b'] names a'b. No escape
            // sequences are decoded.
            if (path[i] == '\\' && i + 1 < path.size())
                ++i;
            step.name.push_back(path[i]);
        }
        // A quote with no closing quote makes the whole path invalid.
        if (i >= path.size())
            return false;
        ++i;
    } else {
        const bool negative = path[i] == '-';
        if (negative)
            ++i;
        const std::size_t digits = i;
        for (; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i) {
            // The value is clamped at 4 * INT_MAX so long digit runs cannot overflow. A clamped
            // index lies beyond any array that can exist.
            step.index = std::min(step.index * 10 + (path[i] - '0'), static_cast<long long>(INT_MAX) * 4);
        }
        if (i == digits)
            return false;
        step.isIndex = true;
        // The sign is kept: ArrayIndex refuses a negative index, but MemberName turns it into an
        // object member name such as "-1".
        if (negative)
            step.index = -step.index;
    }
    while (i < path.size() && IsBlank(path[i]))
        ++i;
    if (i >= path.size() || path[i] != ']')
        return false;
    ++i;
    steps.push_back(std::move(step));
    return true;
}

// A path as its steps; nullopt when it is not a chain of names, indexes and quoted names.
std::optional<Path> ParsePath(std::string_view gbkPath) {
    // Example: "list[2].name" gives the name list, the index 2 and the name "name". An empty path
    // gives no steps, which means the root. "a.0" fails because a dotted name may not start with a
    // digit, while "a[0]" works.
    const std::string path = ToUtf8(gbkPath);
    Path steps;
    std::size_t i = 0;
    bool wantName = !path.empty() && path[0] != '[';
    // Looping while wantName is set makes a trailing dot read an empty name, which fails, so "a."
    // is refused.
    while (i < path.size() || wantName) {
        if (wantName) {
            const std::size_t start = i;
            while (i < path.size() && IsNameChar(path[i]))
                ++i;
            if (i == start || (path[start] >= '0' && path[start] <= '9'))
                return std::nullopt;
            steps.push_back(Step{false, 0, path.substr(start, i - start)});
            wantName = false;
        } else if (path[i] == '.') {
            ++i;
            wantName = true;
        } else if (path[i] == '[') {
            if (!ReadBracket(path, i, steps))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return steps;
}

// The array position a step names, when it names one: an index, or a name that is a plain index.
std::optional<std::size_t> ArrayIndex(const Step& step) {
    // A name counts as an index only if it has up to ten digits and no leading zero. For example,
    // "12" gives 12, while "012" and "1a" give nullopt.
    if (step.isIndex) {
        if (step.index < 0)
            return std::nullopt;
        return static_cast<std::size_t>(step.index);
    }
    const std::string& name = step.name;
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0'))
        return std::nullopt;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<std::size_t>(std::stoull(name));
}

// On an object an index step looks up its decimal text, so obj[3] finds the member "3".
std::string MemberName(const Step& step) {
    return step.isIndex ? std::to_string(step.index) : step.name;
}

template <typename J>
J* Child(J& parent, const Step& step) {
    // Callers pass only objects or arrays, so anything that is not an object is indexed as an
    // array. An index past the end gives nullptr.
    if (parent.is_object()) {
        const auto found = parent.find(MemberName(step));
        return found == parent.end() ? nullptr : &*found;
    }
    const auto index = ArrayIndex(step);
    if (!index || *index >= parent.size())
        return nullptr;
    return &parent[*index];
}

enum class Found { Value, Absent, Failed };

template <typename J>
struct Lookup {
    Found found = Found::Failed;
    J* value = nullptr;
};

template <typename J>
Lookup<J> Resolve(J& root, bool rootAbsent, const Path& steps, std::size_t count) {
    // Example on {"a":1}. "c" misses only at the last step and gives Absent. "a.b" and "c.d" both
    // have to walk through a non-container or a missing value, and give Failed. An absent document
    // fails every non-empty path.
    J* current = rootAbsent ? nullptr : &root;
    for (std::size_t k = 0; k < count; ++k) {
        if (current == nullptr || !(current->is_object() || current->is_array())) {
            return {Found::Failed, nullptr};
        }
        current = Child(*current, steps[k]);
    }
    return current == nullptr ? Lookup<J>{Found::Absent, nullptr} : Lookup<J>{Found::Value, current};
}

// The value at path; nullptr when the query fails or finds nothing.
const Json* Find(const JsonDocument::State& state, const Path& steps) {
    return Resolve(state.value, state.absent, steps, steps.size()).value;
}

const Json* Find(const JsonDocument::State& state, std::string_view path) {
    const auto steps = ParsePath(path);
    return steps ? Find(state, *steps) : nullptr;
}

Json* FindMutable(JsonDocument::State& state, const Path& steps) {
    return Resolve(state.value, state.absent, steps, steps.size()).value;
}

// Stores value at path when the path's parent exists and holds members.
void Assign(JsonDocument::State& state, const Path& steps, Json value) {
    // An empty path replaces the whole value and ends the absent state.
    if (steps.empty()) {
        state.value = std::move(value);
        state.absent = false;
        return;
    }
    // The parent must already exist, so no intermediate containers are created. On {}, setting
    // "a.b" changes nothing. A parent that is a scalar is left unchanged too.
    Json* parent = Resolve(state.value, state.absent, steps, steps.size() - 1).value;
    if (parent == nullptr)
        return;
    const Step& last = steps.back();
    if (parent->is_object()) {
        (*parent)[MemberName(last)] = std::move(value);
    } else if (parent->is_array()) {
        // Example: setting [3] on [1] pushes nulls until the size reaches 4 and then stores the
        // value, giving [1,null,null,value]. An index more than kMaxGrowth past the end is
        // ignored.
        const auto index = ArrayIndex(last);
        if (!index || *index > parent->size() + kMaxGrowth)
            return;
        while (parent->size() <= *index)
            parent->push_back(nullptr);
        (*parent)[*index] = std::move(value);
    }
}

void Assign(JsonDocument::State& state, std::string_view path, Json value) {
    if (const auto steps = ParsePath(path); steps)
        Assign(state, *steps, std::move(value));
}

// Appends the element index to a parsed path. An empty path therefore addresses root[index].
std::optional<Path> WithIndex(std::string_view path, int index) {
    auto steps = ParsePath(path);
    if (steps)
        steps->push_back(IndexStep(index));
    return steps;
}

// Runs a query or a change; anything a library throws becomes the empty result.
template <typename F, typename R>
R Guarded(F&& body, R fallback) {
    // Whatever the body changed before it threw stays changed; only the result falls back.
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename F>
void Guarded(F&& body) {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

// A new document starts as an empty object, not absent.
JsonDocument::JsonDocument(Variant variant) : m_variant(variant), m_state(std::make_unique<State>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other)
    : m_variant(other.m_variant), m_state(std::make_unique<State>(*other.m_state)) {}
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
    if (this != &other) {
        m_variant = other.m_variant;
        *m_state = *other.m_state;
    }
    return *this;
}
// A moved-from document is left empty ({}), still usable.
// Not noexcept: the moved-from document stays a usable empty object, which takes an allocation.
// NOLINTNEXTLINE(performance-noexcept-move-constructor)
JsonDocument::JsonDocument(JsonDocument&& other)
    : m_variant(other.m_variant), m_state(std::make_unique<State>()) {
    std::swap(m_state, other.m_state);
}
// Swaps the States, so the moved-from document takes this document's old value. No allocation is
// needed, which allows noexcept.
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    if (this != &other) {
        m_variant = other.m_variant;
        std::swap(m_state, other.m_state);
    }
    return *this;
}

// Same as Clear: an empty object.
void JsonDocument::Create() {
    Clear();
}

// Every outcome replaces the previous value. A blank text leaves the document absent; an
// unreadable text leaves it null. Only a readable non-null value returns true, so the text "null"
// reads but still returns false.
bool JsonDocument::Parse(std::string_view text) {
    return Guarded(
        [&] {
            Json value;
            const ReadResult result = Read(text, value);
            m_state->absent = result == ReadResult::Absent;
            m_state->value = result == ReadResult::Value ? std::move(value) : Json(nullptr);
            return result == ReadResult::Value && !m_state->value.is_null();
        },
        false);
}

// An absent document gives the empty text; a null one gives "null".
Text JsonDocument::ToText() const {
    return m_state->absent ? Text() : Dump(m_state->value);
}

// Example: with raw, an empty value stores {}. A value of only blanks is read as absent and stores
// nothing. A value that cannot be read also stores nothing.
void JsonDocument::SetText(std::string_view key, std::string_view value, bool raw) {
    Guarded([&] {
        if (!raw) {
            Assign(*m_state, key, StringValue(value));
        } else if (auto denoted = ReadRaw(value.empty() ? std::string_view("{}") : value); denoted) {
            Assign(*m_state, key, std::move(*denoted));
        }
    });
}

// Unlike SetText with raw, an empty value stores nothing.
void JsonDocument::SetRaw(std::string_view key, std::string_view value) {
    Guarded([&] {
        if (auto denoted = ReadRaw(value); denoted)
            Assign(*m_state, key, std::move(*denoted));
    });
}

void JsonDocument::SetNumber(std::string_view key, double number) {
    Guarded([&] { Assign(*m_state, key, Json(number)); });
}

// Example: a string " 12.5 " is trimmed and read as 12.5. "12px" gives 0 because the whole string
// must convert, and so does "+3", since from_chars takes no leading plus. Booleans give 1 or 0,
// and missing values or containers give 0.
double JsonDocument::GetNumber(std::string_view key) const {
    return Guarded(
        [&] {
            const Json* value = Find(*m_state, key);
            if (value == nullptr)
                return 0.0;
            if (value->is_number())
                return value->get<double>();
            if (value->is_boolean())
                return value->get<bool>() ? 1.0 : 0.0;
            if (value->is_string()) {
                const std::string_view trimmed = TrimAscii(value->get_ref<const Json::string_t&>());
                if (trimmed.empty())
                    return 0.0;
                double number = 0;
                const auto end = trimmed.data() + trimmed.size();
                const auto result = std::from_chars(trimmed.data(), end, number);
                return result.ec == std::errc() && result.ptr == end ? number : 0.0;
            }
            return 0.0;
        },
        0.0);
}

Text JsonDocument::GetJson(std::string_view key) const {
    return GetText(key, true);
}

// With asJson, null dumps as "null" and strings keep their quotes. Without it, null gives the
// empty text and strings come out bare.
Text JsonDocument::GetText(std::string_view path, bool asJson) const {
    return Guarded(
        [&] {
            const Json* value = Find(*m_state, path);
            if (value == nullptr)
                return Text();
            return asJson ? Dump(*value) : ValueText(*value);
        },
        Text());
}

// A missing value gives an absent copy, whose ToText is empty. The copy keeps this document's
// variant.
JsonDocument JsonDocument::GetObject(std::string_view path) const {
    JsonDocument copy(m_variant);
    Guarded([&] {
        const Json* value = Find(*m_state, path);
        copy.m_state->absent = value == nullptr;
        copy.m_state->value = value == nullptr ? Json(nullptr) : *value;
    });
    return copy;
}

int JsonDocument::Count(std::string_view path) const {
    return Guarded(
        [&] {
            const Json* value = Find(*m_state, path);
            if (value == nullptr)
                return 0;
            // Arrays are always counted; objects are counted only in the Translation variant.
            // Anything else counts 0.
            const bool counted =
                value->is_array() || (value->is_object() && m_variant == Variant::Translation);
            return counted ? static_cast<int>(std::min<std::size_t>(value->size(), INT_MAX)) : 0;
        },
        0);
}

// Appends to an array already at the path. Anything else there, such as a string, is replaced by a
// one-element array. A missing last member is created when its parent exists, and with an empty
// path the whole document becomes [item].
void JsonDocument::Push(std::string_view value, std::string_view path, bool raw) {
    Guarded([&] {
        std::optional<Json> item = raw ? ReadRaw(value) : std::optional<Json>(StringValue(value));
        if (!item)
            return;
        const auto steps = ParsePath(path);
        if (!steps)
            return;
        if (Json* target = FindMutable(*m_state, *steps); target != nullptr && target->is_array()) {
            target->push_back(std::move(*item));
        } else {
            Assign(*m_state, *steps, Json::array({std::move(*item)}));
        }
    });
}

// On an object the index becomes a member name, so index 2 looks up "2". On an array a negative
// index gives an absent copy.
JsonDocument JsonDocument::MemberObject(int index, std::string_view path) const {
    JsonDocument copy(m_variant);
    Guarded([&] {
        const auto steps = WithIndex(path, index);
        const Json* value = steps ? Find(*m_state, *steps) : nullptr;
        copy.m_state->absent = value == nullptr;
        copy.m_state->value = value == nullptr ? Json(nullptr) : *value;
    });
    return copy;
}

Text JsonDocument::MemberText(int index, std::string_view path, bool asJson) const {
    return Guarded(
        [&] {
            const auto steps = WithIndex(path, index);
            const Json* value = steps ? Find(*m_state, *steps) : nullptr;
            if (value == nullptr)
                return Text();
            return asJson ? Dump(*value) : ValueText(*value);
        },
        Text());
}

// Sets an element of the root. On a root object it sets the member named by the decimal index; on
// an array it may grow the array with nulls, as Assign allows.
void JsonDocument::SetMember(int index, std::string_view value, bool raw) {
    Guarded([&] {
        std::optional<Json> item = raw ? ReadRaw(value) : std::optional<Json>(StringValue(value));
        if (item)
            Assign(*m_state, Path{IndexStep(index)}, std::move(*item));
    });
}

// Only a root array is affected. Erasing shifts the later elements down; an index out of range is
// ignored.
void JsonDocument::RemoveMember(int index) {
    Guarded([&] {
        Json& root = m_state->value;
        if (!m_state->absent && root.is_array() && index >= 0 &&
            static_cast<std::size_t>(index) < root.size()) {
            root.erase(static_cast<std::size_t>(index));
        }
    });
}

// The text left of the first "[" is parsed as the path to an array, and the text between the
// brackets gives the index. For example, "list[2]" removes element 2 of list, and "[1]" removes
// element 1 of the root.
void JsonDocument::RemoveAt(std::string_view path) {
    Guarded([&] {
        if (GbkFind(path, "[") == kNoPos)
            return;
        const auto steps = ParsePath(TextLeftOf(path, "["));
        const long long index = TextToInt(TextBetween(path, "[", "]"));
        Json* target = steps ? FindMutable(*m_state, *steps) : nullptr;
        if (target != nullptr && target->is_array() && index >= 0 &&
            static_cast<std::size_t>(index) < target->size()) {
            target->erase(static_cast<std::size_t>(index));
        }
    });
}

// An object member is erased. An array element is set to null instead, so later elements keep
// their positions. An empty path or a missing parent changes nothing.
void JsonDocument::Delete(std::string_view key) {
    Guarded([&] {
        const auto steps = ParsePath(key);
        if (!steps || steps->empty())
            return;
        Json* parent = Resolve(m_state->value, m_state->absent, *steps, steps->size() - 1).value;
        if (parent == nullptr)
            return;
        if (parent->is_object()) {
            parent->erase(MemberName(steps->back()));
        } else if (Json* element = parent->is_array() ? Child(*parent, steps->back()) : nullptr; element) {
            *element = nullptr;
        }
    });
}

// Other kinds leave the document as it is.
void JsonDocument::ResetAs(int kind) {
    if (kind == 0 || kind == kObject) {
        Clear();
    } else if (kind == kArray) {
        m_state->value = Json::array();
        m_state->absent = false;
    }
}

// Replaces the whole document. Without raw the root becomes a string; with raw, a blank or
// unreadable value changes nothing.
void JsonDocument::SetWhole(std::string_view value, bool raw) {
    Guarded([&] {
        std::optional<Json> whole = raw ? ReadRaw(value) : std::optional<Json>(StringValue(value));
        if (whole)
            Assign(*m_state, Path{}, std::move(*whole));
    });
}

// A member that holds null counts as not there.
bool JsonDocument::Has(std::string_view key) const {
    return Guarded(
        [&] {
            const Json* value = Find(*m_state, key);
            return value != nullptr && !value->is_null();
        },
        false);
}

// The list is cleared first, so a failed lookup leaves it empty. Arrays list "0" to "n-1". Example
// for an object: {"b":1,"10":2,"2":3} lists "2", "10", "b". Scalars list nothing.
int JsonDocument::Keys(std::vector<Text>& list, std::string_view path) const {
    list.clear();
    return Guarded(
        [&] {
            const Json* value = Find(*m_state, path);
            if (value == nullptr)
                return 0;
            if (value->is_array()) {
                for (std::size_t k = 0; k < value->size(); ++k)
                    list.push_back(std::to_string(k));
            } else if (value->is_object()) {
                // Names that are array indexes come first in ascending order, the rest as they were added.
                std::vector<std::pair<std::size_t, Text>> indexNames;
                std::vector<Text> otherNames;
                for (const auto& member : value->items()) {
                    const auto index = ArrayIndex(Step{false, 0, member.key()});
                    // Digit names at or above 0xFFFFFFFF are sorted with the ordinary names, in
                    // insertion order.
                    if (index && *index < 0xFFFFFFFFull)
                        indexNames.emplace_back(*index, ToGbk(member.key()));
                    else
                        otherNames.push_back(ToGbk(member.key()));
                }
                std::sort(indexNames.begin(), indexNames.end());
                for (auto& name : indexNames)
                    list.push_back(std::move(name.second));
                for (auto& name : otherNames)
                    list.push_back(std::move(name));
            }
            return static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
        },
        0);
}

// Distinguishes a path that cannot be parsed or walked (kFailed) from a last member that is
// missing or null (kAbsentOrNull). An absent document gives kAbsentOrNull for the empty path and
// kFailed for any other path.
int JsonDocument::TypeOf(std::string_view path) const {
    return Guarded(
        [&] {
            const auto steps = ParsePath(path);
            if (!steps)
                return kFailed;
            const auto lookup = Resolve(m_state->value, m_state->absent, *steps, steps->size());
            if (lookup.found == Found::Failed)
                return kFailed;
            if (lookup.found == Found::Absent)
                return kAbsentOrNull;
            switch (lookup.value->type()) {
                case Json::value_t::null:
                    return kAbsentOrNull;
                case Json::value_t::boolean:
                    return kBoolean;
                case Json::value_t::number_integer:
                case Json::value_t::number_unsigned:
                case Json::value_t::number_float:
                    return kNumber;
                case Json::value_t::object:
                    return kObject;
                case Json::value_t::array:
                    return kArray;
                case Json::value_t::string:
                    return kString;
                default:
                    return kFailed;
            }
        },
        kFailed);
}

// Leaves an empty object that is not absent, so ToText gives "{}".
void JsonDocument::Clear() {
    m_state->value = Json::object();
    m_state->absent = false;
}

}  // namespace lanque
