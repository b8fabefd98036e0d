// A translation reply and a rewriting-service reply through the readers the program uses for them.
#include <cstdint>

#include "fuzz_support.h"
#include "generate/rewrite_client.h"
#include "generate/translation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    (void)lanque::ReadTranslationReply(reply);
    lanque::JsonDocument document;
    if (lanque::ReadReply(reply, document)) {
        (void)document.GetText("str");
        (void)document.GetNumber("ck");
        (void)document.GetText("msg");
    }
    return 0;
}
