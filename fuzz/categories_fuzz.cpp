// The stored category tree ("Folder" of config.torrent) on arbitrary bytes: reading must never
// crash, and a tree written back must read again as the same tree.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/qcategories.h"
#include "toolkit/qmemorystream.h"

namespace {
std::string Picture(const QCategory& c) {
    std::string s = c.Name.Str() + "|" + std::to_string(c.ImageIndex) + "|" + c.Folder.Str() + "[";
    for (const QCategory& child : c.Children) s += Picture(child);
    return s + "]";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<QElement> stored(BencodeParse(bytes.data(), int32_t(bytes.size())));
    QCategory tree = CategoryTreeFromElement(stored.get(), "/d/");
    std::unique_ptr<QListElement> written(CategoryTreeToElement(tree));
    QMemoryStream out;
    if (!written || !BencodeEncode(written.get(), out)) std::abort();
    std::unique_ptr<QElement> again(BencodeParse(out.c_str(), out.length));
    if (Picture(CategoryTreeFromElement(again.get(), "/d/")) != Picture(tree)) std::abort();
    return 0;
}
