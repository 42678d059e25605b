// What a source text that the user gives for a job names: a torrent file, a web address that a
// job can fetch, or nothing a job can take, with the reason told to the user. Every road that
// adds a job from a text (a start's command line, a second start's hand-over, the job dialog,
// the add-several dialog) sorts it here.
#pragma once
#include <cstdint>
#include <string>

enum QJobSourceKind : int32_t {
    jsoFile,         // a file: Path is its absolute path
    jsoLink,         // an http:// address, or one without its scheme: the job fetches it
    jsoNoFile,       // neither a file nor an address
    jsoFolder,       // a folder
    jsoUnfetchable,  // an address whose scheme no job fetches (https://, ftp://, magnet:, ...)
};

struct QJobSource {
    QJobSourceKind Kind = jsoNoFile;
    std::string Path;  // the file's absolute path, for jsoFile
};

// Sorts a source text, first matching: an absolute path, or a relative one taken in
// `workingFolder` (none when it is empty), that names a folder or another file; an absolute path
// that names nothing; an http:// address; any other scheme; an address without its scheme, a
// host with a dot, a port or "localhost" followed by "/" ("www.example.org/x.torrent",
// "127.0.0.1:8000/x.torrent"), which the HTTP client fetches as http; anything else names no file.
QJobSource SortJobSource(const std::string& text, const std::string& workingFolder);

// The text begins with "http://" in any letter case (the secure scheme gives false).
bool IsHttpUrl(const std::string& text);

// Whether a job can be made of the source: a file or a web address it fetches.
inline bool JobCanTake(const QJobSource& source) {
    return source.Kind == jsoFile || source.Kind == jsoLink;
}

// The message that refuses `text`, which was sorted as `kind`: the text as the user gave it and
// the reason. Empty for a source that a job can take.
std::string JobSourceRefusal(const std::string& text, QJobSourceKind kind);

// A start's source as it goes on to the window: a relative path that names a file or folder in
// the start's `workingFolder` as the absolute path of that, any other text as it was given (an
// address, or a name that the window refuses as it was typed). The window runs in a folder of its
// own, where a relative path would name something else or nothing.
std::string StartSource(const std::string& argument, const std::string& workingFolder);
