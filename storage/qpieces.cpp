#include "storage/qpieces.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "storage/sha1.h"
#include "toolkit/qthread.h"

namespace {

bool EndsWithSlash(const QString& s) {
    return !s.IsEmpty() && s.text[s.length - 1] == '/';
}

QString WithSlash(const QString& s) {
    return s.IsEmpty() || EndsWithSlash(s) ? s : QString::ConcatCStr(s, "/");
}

// A name or path element of a torrent that stays one plain component inside the job's folder:
// no separators, no "." or "..", no zero byte, no drive prefix.
bool SafeComponent(const QElement* e) {
    if (!e || e->type != etInteger || !e->IsValid() || e->length < 1) return false;
    const char* t = e->text;
    size_t n = size_t(e->length);
    if (std::memchr(t, 0, n) || std::memchr(t, '/', n) || std::memchr(t, '\\', n)) return false;
    if ((n == 1 && t[0] == '.') || (n == 2 && t[0] == '.' && t[1] == '.')) return false;
    bool letter = (t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z');
    return !(n >= 2 && letter && t[1] == ':');
}

// The joined full name must still lie inside the folder: every component after it plain.
bool InsideFolder(const QString& folder, const QString& full) {
    std::string_view f = folder.View(), p = full.View();
    if (p.size() <= f.size() || p.substr(0, f.size()) != f) return false;
    std::string_view rest = p.substr(f.size());
    while (true) {
        size_t cut = rest.find('/');
        std::string_view part = rest.substr(0, cut);
        if (part.empty() || part == "." || part == "..") return false;
        if (cut == std::string_view::npos) return true;
        rest = rest.substr(cut + 1);
    }
}

// The longest file or folder name the file systems we write to take (NAME_MAX).
constexpr int32_t kMaxComponent = 255;

// Shows an outside text in a log line: control bytes and quotes become "?".
std::string Printable(std::string_view text) {
    std::string s;
    for (size_t i = 0; i < text.size() && i < 200; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        s += (c < 0x20 || c == 0x7F || c == '"') ? '?' : char(c);
    }
    return s;
}

std::string Printable(const QElement* e) {
    if (!e || !e->text || e->length < 1) return std::string();
    return Printable(std::string_view(e->text, size_t(e->length)));
}

// Orders full names so that a name comes right before the names below it as a folder: "/"
// sorts before every other byte (a component holds no zero byte, so none compares equal).
bool FolderOrderLess(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = a[i] == '/' ? 0 : static_cast<unsigned char>(a[i]);
        unsigned char y = b[i] == '/' ? 0 : static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Why two files of a torrent cannot both be written: one full name given twice (the second
// would overwrite the first), or a file whose name is also a folder of another. Empty when the
// names are all apart. Names are shown below `folder`.
std::string FileClash(QPieceFile* const* files, int32_t count, std::string_view folder) {
    std::vector<std::string_view> names;
    names.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) names.push_back(files[i]->fullName.View());
    std::sort(names.begin(), names.end(), FolderOrderLess);
    auto shown = [folder](std::string_view name) {
        if (name.substr(0, folder.size()) == folder) name.remove_prefix(folder.size());
        return Printable(name);
    };
    for (size_t i = 1; i < names.size(); ++i) {
        std::string_view a = names[i - 1], b = names[i];
        if (a == b) return "The torrent lists the file \"" + shown(a) + "\" twice.";
        if (b.size() > a.size() && b.substr(0, a.size()) == a && b[a.size()] == '/')
            return "The torrent's file \"" + shown(a) + "\" is also the folder of \"" + shown(b) +
                   "\".";
    }
    return std::string();
}

// A name or path element longer than a file system takes: the refusal, else empty.
std::string TooLong(const QElement* e, const char* what) {
    if (!e || e->length <= kMaxComponent) return std::string();
    return std::string("The torrent's ") + what + " \"" + Printable(e) + "...\" is longer than " +
           std::to_string(kMaxComponent) + " bytes.";
}

}  // namespace

bool QPieces::Refuse(const char* why) {
    Clear();
    if (loadError.IsEmpty()) loadError = QString(why);
    return false;
}

void QPieces::AddFile(const QString& fullName, int64_t length) {
    auto* f = new QPieceFile;
    f->number = fileCount;
    f->start = total;  // the lengths of the files listed before it
    f->fullName = fullName;
    f->length = length;
    files[fileCount++] = f;
}

bool QPieces::LoadMetainfo(const char* text, int32_t length, int32_t option) {
    Clear();
    loadError.Clear();
    if (!text || length == 0 || (text[0] != 'd' && text[0] != 'D'))
        return Refuse("The torrent is not a bencoded dictionary.");
    if (length < 0) length = int32_t(std::strlen(text));

    int32_t used = tree.Parse(text, length);
    tree.encodedLength = used;
    tree.source = text;
    if (used < 1) {
        tree.valid = 0;
        return Refuse("The torrent could not be parsed.");
    }

    // Outside input: keys are looked up at key positions only.
    announce = ElementToQString(tree.ValueOf("announce"));
    if (announce.IsEmpty()) return Refuse("The torrent has no announce URL.");
    trackers.Add(announce, QString("-1"), 0, 480, 0);
    if (QElement* list = tree.ValueOf("announce-list")) trackers.LoadFromElement(list, 0);
    comment = ElementToQString(tree.ValueOf("comment"));
    QElement* date = tree.FindKey("creation date");
    creationDate = date && date->hasInteger ? date->integer : 0;

    QElement* infoValue = tree.ValueOf("info");
    if (!infoValue || infoValue->GetType() != etDictionary || !infoValue->IsValid() ||
        !infoValue->source || infoValue->encodedLength < 2)
        return Refuse("The torrent has no info dictionary.");
    auto* info = static_cast<QMultiElement*>(infoValue);
    uint8_t digest[20];
    Sha1Digest(info->source, size_t(info->encodedLength), digest);
    infoHash.Append(digest, 20);

    if (QElement* key = info->FindKey("name")) {
        QElement* value = key->hasInteger ? nullptr : info->Next(key);
        if (!SafeComponent(value)) {
            std::string why =
                "The torrent's name \"" + Printable(value) + "\" would leave the download folder.";
            return Refuse(why.c_str());
        }
        std::string tooLong = TooLong(value, "name");
        if (!tooLong.empty()) return Refuse(tooLong.c_str());
        name = ElementToQString(value);
    }

    QElement* pl = info->FindKey("piece length");
    int64_t pieceBytes = pl ? pl->integer : 0;
    if (pieceBytes < 1) return Refuse("The torrent has no piece length.");
    if (pieceBytes > kMaxPieceLength) return Refuse("The torrent's piece length is too large.");
    pieceLength = int32_t(pieceBytes);

    QElement* qvs = info->ValueOf("QVS");
    if (qvs && qvs->type == etInteger && qvs->IsValid() && qvs->length >= 8 && qvs->length % 8 == 0)
        qvsData.Append(qvs->text, qvs->length);

    QElement* hashes = info->ValueOf("pieces");
    if (!hashes || hashes->type != etInteger || !hashes->IsValid() || hashes->length < 20 ||
        hashes->length % 20 != 0)
        return Refuse("The torrent's piece hashes are missing or broken.");
    pieceHashes.Append(hashes->text, hashes->length);
    pieceCount = hashes->length / 20;

    folder = WithSlash(folder);
    if (QElement* single = info->FindKey("length")) {
        if (name.IsEmpty()) name = QString("Recommend");
        if (single->integer < 1) return Refuse("The torrent's file length is invalid.");
        files = new QPieceFile*[3]();
        QString full = QString::Concat(folder, name);
        if (!InsideFolder(folder, full))
            return Refuse("The torrent's file would leave the download folder.");
        AddFile(full, single->integer);
        total = single->integer;
    } else {
        name = WithSlash(name);
        QElement* list = info->ValueOf("files");
        if (!list || list->GetType() != etList || list->Count() < 1)
            return Refuse("The torrent has no files.");
        int32_t entries = list->Count();
        files = new QPieceFile*[size_t(entries) + 2]();
        QString separator("/");
        for (int32_t i = 0; i < entries; ++i) {
            QElement* entry = list->ChildAt(i);
            if (!entry || entry->GetType() != etDictionary || entry->Count() < 1) break;
            auto* dict = static_cast<QMultiElement*>(entry);
            QElement* len = dict->FindKey("length");
            if (!len) break;
            QElement* path = dict->ValueOf("path");
            if (!path || path->GetType() != etList || path->Count() < 1) break;
            for (int32_t k = 0; k < path->Count(); ++k) {
                if (!SafeComponent(path->ChildAt(k))) {
                    std::string why = "The torrent's path element \"" +
                                      Printable(path->ChildAt(k)) +
                                      "\" would leave the download folder.";
                    return Refuse(why.c_str());
                }
                std::string tooLong = TooLong(path->ChildAt(k), "path element");
                if (!tooLong.empty()) return Refuse(tooLong.c_str());
            }
            QString full = QString::Concat(QString::Concat(folder, name), path->GetText(separator));
            if (!InsideFolder(folder, full))
                return Refuse("The torrent's file would leave the download folder.");
            // A negative length once ended the list there, silently leaving out the rest.
            if (len->integer < 0) {
                std::string why = "The torrent gives the file \"" +
                                  Printable(full.View().substr(folder.View().size())) +
                                  "\" a negative length.";
                return Refuse(why.c_str());
            }
            if (len->integer > std::numeric_limits<int64_t>::max() - total)
                return Refuse("The torrent's file lengths are too large.");
            AddFile(full, len->integer);
            total += len->integer;
        }
        std::string clash = FileClash(files, fileCount, folder.View());
        if (!clash.empty()) return Refuse(clash.c_str());
    }

    if (BuildPieceTable(option)) return true;
    // A stopped check keeps what it found, for its owner to show until it clears the storage;
    // the records stay as they were, as it did not go over every piece.
    if (checkStopped_) return false;
    return Refuse("The torrent's pieces do not match its files.");
}

void QPieces::Clear() {
    CloseAllFiles();
    checkStopped_ = false;
    // Only a load that completed stores its records and list: a check stopped or refused leaves
    // the older ones as they are, whatever its progress reads (a stop right after the last file
    // has been read has read every byte, but not the part list; a seed check counts the sizes
    // before it checks a piece).
    if (loadCompleted_ && IsValid()) {
        SaveResume();
        SavePartList();
    }
    loadCompleted_ = false;
    ReleasePieceTable();
    for (int32_t i = 0; files && i < fileCount; ++i) delete files[i];
    delete[] files;
    files = nullptr;
    fileCount = 0;
    pieceLength = 0;
    creationDate = 0;
    pieceCount = 0;
    progress = 0;
    total = 0;
    doneBytes = 0;
    donePieces = 0;
    cachedPieces = 0;
    allocationProgress = 0;
    qvsPresent = 0;
    hashedBytes = 0;
    writeFailures = 0;
    unopenedFile = nullptr;
    writeError.Clear();
    lastMarked = -1;
    name.Clear();
    announce.Clear();
    comment.Clear();
    tree.Clear();
    have.Free();
    pieceHashes.Free();
    infoHash.Free();
    qvsData.Free();
    trackers.Clear();
}

bool QPieces::ServiceOwner() {
    QThread* t = owner;
    return t && t->StorageServicePoint();
}
