// sites.torrent: the favourite web sites of the "Favorite Sites" page, kept as one list whose
// entries hold the site's name, its address and its comment by position (an empty text left
// out), and the address rules of the page.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/qbencode.h"
#include "toolkit/qmemorystream.h"

// One row of the page.
struct QSite {
    std::string Name;
    std::string Url;
    std::string Comment;  // may be empty
};

// The program folder (ending in "/") followed by "sites.torrent".
std::string SitesFilePath(const std::string& programFolder);

// True when `text` begins with "http://", its letters in any case.
bool HasHttpPrefix(std::string_view text);
// How a site's address is stored when it is added: "http://" in front unless it begins so
// (another scheme included), then "/" at the end unless it ends so.
std::string NormalizeSiteUrl(const std::string& url);
// What launching a site opens: "http://" in front unless it begins so.
std::string SiteLaunchTarget(const std::string& url);
// The index of the first site whose address equals `url` with letters in any case (no
// normalising); -1 for none and for an empty `url`.
int FindSiteByUrl(const std::vector<QSite>& sites, const std::string& url);
// The site of a torrent's web address: false unless it begins with "http://". The host is the
// text after "http://" up to the next "/"; the site address ends with that "/" (without one,
// both run to the end of the address).
bool SiteOfAddress(const std::string& address, std::string& host, std::string& site);
// The name a site is written with: its own, else its address's host part, else its address.
// A file entry holds its texts by position, so an empty name would read back as the address.
std::string SiteNameForFile(const QSite& site);

// The entries of a parsed file in order, the first three texts of each taken by position (a
// dictionary and a list alike); an entry with fewer than two children is skipped.
void SitesFromElement(QElement* root, std::vector<QSite>& sites);
// Reads the file into `sites` (replacing what they held); false, with `sites` untouched, when
// the file is missing, empty, unreadable or not bencode.
bool ReadSitesFile(const char* path, std::vector<QSite>& sites);
// The file's bytes: "l", one entry "d" ... "e" a site with its non-empty texts, "e".
bool EncodeSites(const std::vector<QSite>& sites, QMemoryStream& out);
// Writes the file whole through a temporary file and a rename, so that a failed or short write
// leaves the former file as it was; false then.
bool WriteSitesFile(const std::vector<QSite>& sites, const char* path);
