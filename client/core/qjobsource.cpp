#include "client/core/qjobsource.h"

#include <strings.h>

#include "client/core/qcommandline.h"
#include "platform/sys/sysfile.h"

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A scheme and its colon at the head of the text: a letter, then letters, digits, "+", "-" or
// ".", as in "https:", "magnet:", "file:".
bool HasScheme(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !IsLetter(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// "host/...", "host:port/...": labels of letters, digits and "-" between dots, and a port of one
// to five digits. Only a host with a dot or a port, or "localhost", reads as a web address: a
// plain "sub/x.torrent" is a path.
bool IsAddressWithoutScheme(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string authority = text.substr(0, slash);
    const size_t colon = authority.find(':');
    const std::string host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (!IsDigit(c)) return false;
    }
    bool dot = false;
    size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            dot = true;
            label = 0;
        } else if (IsLetter(c) || IsDigit(c) || c == '-') {
            ++label;
        } else {
            return false;
        }
    }
    if (label == 0) return false;
    return dot || colon != std::string::npos || ::strcasecmp(host.c_str(), "localhost") == 0;
}

// The absolute path that the text names when it names something (a file or a folder): the text
// itself when absolute, else taken in `workingFolder`. Empty otherwise; an address
// ("scheme://") stays relative and names nothing.
std::string ExistingPath(const std::string& text, const std::string& workingFolder) {
    if (text.empty()) return std::string();
    const std::string path = text[0] == '/' ? text : ResolveCommandLineSource(text, workingFolder);
    return !path.empty() && path[0] == '/' && sys::PathExists(path.c_str()) ? path : std::string();
}

}  // namespace

bool IsHttpUrl(const std::string& text) {
    return text.size() >= 7 && ::strncasecmp(text.c_str(), "http://", 7) == 0;
}

QJobSource SortJobSource(const std::string& text, const std::string& workingFolder) {
    QJobSource result;
    if (text.empty()) return result;
    const std::string path = ExistingPath(text, workingFolder);
    if (!path.empty()) {
        result.Kind = sys::IsDirectory(path.c_str()) ? jsoFolder : jsoFile;
        if (result.Kind == jsoFile) result.Path = path;
        return result;
    }
    if (text[0] == '/') return result;
    if (IsHttpUrl(text) || IsAddressWithoutScheme(text)) {
        result.Kind = jsoLink;
    } else if (HasScheme(text)) {
        result.Kind = jsoUnfetchable;
    }
    return result;
}

std::string JobSourceRefusal(const std::string& text, QJobSourceKind kind) {
    switch (kind) {
        case jsoNoFile:
            return text + "\n\nThere is no such file, and this is not a web address.";
        case jsoFolder:
            return text + "\n\nThis is a folder, not a torrent file.";
        case jsoUnfetchable:
            return text + "\n\nOnly http:// addresses can be fetched.";
        case jsoFile:
        case jsoLink:
            break;
    }
    return std::string();
}

std::string StartSource(const std::string& argument, const std::string& workingFolder) {
    const std::string path = ExistingPath(argument, workingFolder);
    return path.empty() ? argument : path;
}
