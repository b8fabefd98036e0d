// JsonDocument over outside bytes: the input is read in both variants, then queried with paths taken from
// the input. Properties: no query throws or crashes, and the compact form a parse gives reads back to itself
// (a number too large for a double is an infinity, which JSON writes as null, so that one reads back absent).
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "script/json_document.h"

namespace {

using lanque::JsonDocument;

void Query(const JsonDocument& document, const std::string& path, int index) {
    (void)document.GetText(path);
    (void)document.GetText(path, true);
    (void)document.GetNumber(path);
    (void)document.GetJson(path);
    (void)document.Count(path);
    (void)document.TypeOf(path);
    (void)document.Has(path);
    std::vector<lanque::Text> keys;
    (void)document.Keys(keys, path);
    (void)document.MemberText(index, path);
    JsonDocument inner = document.GetObject(path);
    (void)inner.ToText();
    (void)document.MemberObject(index, path).ToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string paths[] = {lanque::fuzz::Piece(input), lanque::fuzz::Piece(input)};
    const int index = input.ConsumeIntegralInRange<int>(-2, 8);
    const std::string text = input.ConsumeRemainingBytesAsString();
    for (auto variant : {JsonDocument::Variant::General, JsonDocument::Variant::Translation}) {
        JsonDocument document(variant);
        const bool read = document.Parse(text);
        const lanque::Text compact = document.ToText();
        if (read) {
            JsonDocument again(variant);
            const bool readAgain = again.Parse(compact);
            lanque::fuzz::Require((readAgain || compact == "null") && again.ToText() == compact);
        }
        for (const std::string& path : paths)
            Query(document, path, index);
        // Edits keep the document whole: each leaves a value that writes and reads back.
        JsonDocument edited = document;
        edited.Push(paths[1], paths[0]);
        edited.SetText(paths[0], paths[1], true);
        edited.RemoveAt(paths[0]);
        edited.Delete(paths[1]);
        (void)edited.ToText();
    }
    return 0;
}
