// tracker.torrent on arbitrary bytes: loading must never crash, and a list saved and loaded
// again keeps its URLs and names in order.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/qtrackerlist.h"

namespace {
std::string Picture(const QAnnounceList& list) {
    std::string s;
    for (int32_t i = 0; i < list.Count(); ++i)
        s += list.Get(i)->url.Str() + "=" + list.Get(i)->name.Str() + "\n";
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<QElement> root(BencodeParse(bytes.data(), int32_t(bytes.size())));
    QAnnounceList list;
    LoadTrackerListFromElement(list, root.get());
    // Saved names are never empty (a blank stands in), and so are read back.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.Get(i)->name.IsEmpty()) list.Get(i)->name = " ";
    QMemoryStream out;
    if (!EncodeTrackerList(list, out)) std::abort();
    std::unique_ptr<QElement> again(BencodeParse(out.c_str(), out.length));
    QAnnounceList reloaded;
    LoadTrackerListFromElement(reloaded, again.get());
    if (Picture(reloaded) != Picture(list)) std::abort();
    return 0;
}
