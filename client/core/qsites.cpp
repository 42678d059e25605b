#include "client/core/qsites.h"

#include <strings.h>

#include <limits>
#include <memory>

#include "platform/sys/sysfile.h"

namespace {

constexpr std::string_view kHttp = "http://";

std::string ChildText(QElement* entry, int32_t index) {
    return ElementToQString(entry->ChildAt(index)).Str();
}

// Adds a non-empty text; false when it could not be added.
bool AddText(QElement* entry, const std::string& text) {
    // An empty text is skipped yet counts as success; this is why a name left empty would shift
    // the address into its position.
    if (text.empty()) return true;
    if (text.size() > size_t(std::numeric_limits<int32_t>::max() / 2)) return false;
    return entry->Add(text.data(), int32_t(text.size()), 0) != nullptr;
}

}  // namespace

std::string SitesFilePath(const std::string& programFolder) {
    return programFolder + "sites.torrent";
}

bool HasHttpPrefix(std::string_view text) {
    return text.size() >= kHttp.size() &&
           ::strncasecmp(text.data(), kHttp.data(), kHttp.size()) == 0;
}

std::string NormalizeSiteUrl(const std::string& url) {
    std::string out = HasHttpPrefix(url) ? url : std::string(kHttp) + url;
    if (out.back() != '/') out += '/';
    return out;
}

std::string SiteLaunchTarget(const std::string& url) {
    return HasHttpPrefix(url) ? url : std::string(kHttp) + url;
}

int FindSiteByUrl(const std::vector<QSite>& sites, const std::string& url) {
    if (url.empty()) return -1;
    for (size_t i = 0; i < sites.size(); ++i)
        if (sites[i].Url.size() == url.size() &&
            ::strncasecmp(sites[i].Url.data(), url.data(), url.size()) == 0)
            return int(i);
    return -1;
}

bool SiteOfAddress(const std::string& address, std::string& host, std::string& site) {
    if (!HasHttpPrefix(address)) return false;
    size_t slash = address.find('/', kHttp.size());
    if (slash == std::string::npos) {
        host = address.substr(kHttp.size());
        site = address;
    } else {
        host = address.substr(kHttp.size(), slash - kHttp.size());
        site = address.substr(0, slash + 1);
    }
    return true;
}

std::string SiteNameForFile(const QSite& site) {
    if (!site.Name.empty()) return site.Name;
    // An edited address may carry any scheme, or none.
    size_t scheme = site.Url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    std::string host = site.Url.substr(start, site.Url.find('/', start) - start);
    return host.empty() ? site.Url : host;
}

void SitesFromElement(QElement* root, std::vector<QSite>& sites) {
    sites.clear();
    if (!root) return;
    for (int32_t i = 0;; ++i) {
        QElement* entry = root->ChildAt(i);
        if (!entry) break;
        // An entry lacking its first or second child is skipped rather than ending the loop; only
        // a missing entry ends it.
        if (!entry->ChildAt(0) || !entry->ChildAt(1)) continue;
        sites.push_back({ChildText(entry, 0), ChildText(entry, 1), ChildText(entry, 2)});
    }
}

bool ReadSitesFile(const char* path, std::vector<QSite>& sites) {
    // A null or empty path gives no root and so false, with `sites` untouched.
    std::unique_ptr<QElement> root(path && *path ? LoadBencodeFile(path) : nullptr);
    if (!root) return false;
    SitesFromElement(root.get(), sites);
    return true;
}

bool EncodeSites(const std::vector<QSite>& sites, QMemoryStream& out) {
    std::unique_ptr<QElement> list(NewListElement());
    if (!list) return false;
    for (const QSite& site : sites) {
        QDictionaryElement* made = NewDictionaryElement();
        QElement* entry = made ? list->Append(made) : nullptr;
        // A dictionary that could not be appended is deleted here before the failure is returned.
        if (!entry) delete made;
        if (!entry || !AddText(entry, SiteNameForFile(site)) || !AddText(entry, site.Url) ||
            !AddText(entry, site.Comment))
            return false;
    }
    // An encoding that produced no bytes counts as a failure.
    return BencodeEncode(list.get(), out) && out.length > 0;
}

bool WriteSitesFile(const std::vector<QSite>& sites, const char* path) {
    QMemoryStream out;
    // The path and the encoding are checked before the file is touched, so either failure leaves
    // the former file as it was.
    if (!path || !*path || !EncodeSites(sites, out)) return false;
    return sys::ReplaceFileContents(path, out.data, out.length);
}
