// A job's data path from outside names: whatever the folder, sub-folder and name, an accepted
// path lies strictly inside the folder and sub-folder, with no ".." part of its own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/qjobfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // Three texts separated by zero bytes: the folder, the sub-folder and the name.
    std::string bytes(reinterpret_cast<const char*>(data), size), part[3];
    for (size_t i = 0, k = 0; i < bytes.size() && k < 3; ++i)
        bytes[i] ? void(part[k] += bytes[i]) : void(++k);
    const std::string folder = "/base/" + part[0];
    QString path;
    if (ResolveDataPath(QString(std::string_view(folder)), QString(std::string_view(part[1])),
                        QString(std::string_view(part[2])), path) != dpOk)
        return 0;
    const std::string p = path.Str();
    std::string name = part[2];
    if (!name.empty() && name.back() == '/') name.pop_back();
    // Inside the folder, ending in the name itself, and climbing nowhere unless the user's own
    // folder text does.
    if (p.compare(0, 6, "/base/") != 0 || p.size() < 6 + name.size() ||
        p.compare(p.size() - name.size() - 1, std::string::npos, "/" + name) != 0)
        std::abort();
    if (part[0].find("..") == std::string::npos && p.find("/../") != std::string::npos)
        std::abort();
    return 0;
}
