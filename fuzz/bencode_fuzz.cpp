// The bencode parser on arbitrary bytes: it must never crash, and whatever it accepts must
// encode to text that parses again and encodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/qbencode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // The bytes go in without a zero byte behind them: the parser must stay inside the length.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);
    else
        text[0] = 0;
    QElement* root = BencodeParse(text, int32_t(size));
    if (root) {
        QMemoryStream first;
        if (!BencodeEncode(root, first)) std::abort();
        QElement* again = BencodeParse(reinterpret_cast<const char*>(first.data), first.length);
        if (!again) std::abort();
        QMemoryStream second;
        if (!BencodeEncode(again, second) || second.length != first.length ||
            std::memcmp(first.data, second.data, size_t(first.length)) != 0 ||
            again->encodedLength != first.length)
            std::abort();
        if (auto* m = dynamic_cast<QMultiElement*>(root)) {
            m->FindKey("info");
            m->GetText(QString("/"));
        }
        delete again;
        delete root;
    }
    std::free(text);
    return 0;
}
