// The per-job state files of QPieces: the part list (".part") and the resume records (".bits").
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/sys/sysfile.h"
#include "storage/qnotices.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstorageoptions.h"
#include "toolkit/qbencode.h"

namespace {

bool TextIs(const QElement* e, const char* text) {
    size_t n = std::strlen(text);
    return e && e->IsValid() && size_t(e->length) == n && std::memcmp(e->text, text, n) == 0;
}

int64_t IntegerOf(const QElement* e) {
    return e && e->IsValid() ? e->integer : 0;
}

}  // namespace

bool QPieces::SavePartList() {
    if (partListBase.IsEmpty() || !files || fileCount < 1) return true;
    QString path = QString::ConcatCStr(partListBase, ".part");
    std::unique_ptr<QListElement> list(NewListElement());
    if (!list) return true;
    for (int32_t i = 0; i < fileCount; ++i) {
        QPieceFile* f = files[i];
        if (f && f->skipped && f->length >= 0)
            list->Add(f->fullName.c_str(), f->fullName.length, 1);
    }
    QMemoryStream text;
    // Written beside and renamed into place: a crash mid-write leaves the older list.
    if (BencodeEncode(list.get(), text))
        sys::ReplaceFileContents(path.c_str(), text.data, text.length);
    return true;
}

bool QPieces::LoadPartList() {
    if (partListBase.IsEmpty() || !IsValid()) return true;
    QString path = QString::ConcatCStr(partListBase, ".part");
    if (!sys::PathExists(path.c_str())) return true;
    std::unique_ptr<QElement> root(LoadBencodeFile(path.c_str()));
    if (!root || root->Count() < 1) return true;
    // The files by name, found once each: a list naming most of 100,000 files would otherwise
    // walk the files for every name. The first file of a name is the one found, as FindFile
    // finds it.
    std::unordered_map<std::string_view, QPieceFile*> byName;
    byName.reserve(size_t(fileCount));
    for (int32_t i = 0; files && i < fileCount; ++i)
        if (files[i] && !files[i]->fullName.IsEmpty())
            byName.emplace(files[i]->fullName.View(), files[i]);
    for (int32_t i = 0; i < root->Count(); ++i) {
        QElement* child = root->ChildAt(i);
        if (!child) break;
        if (!child->IsValid() || child->integer == 0 || child->length < 1) continue;
        auto it = byName.find(std::string_view(child->text, size_t(child->length)));
        if (it != byName.end()) SetFileSkipped(it->second, true);
    }
    return true;
}

bool QPieces::BuildResumeText(QMemoryStream& out) {
    CloseAllFiles();
    if (fileCount < 1 || have.size < 1) return false;
    // Written item by item, as the dictionary of these items encodes: a job of 100,000 files
    // would otherwise build and free 400,000 elements while it stops.
    bool ok = out.Append("d", 1) == 1;
    for (int32_t i = 0; ok && i < fileCount; ++i) {
        QPieceFile* f = files[i];
        if (!f || f->fullName.IsEmpty()) return false;
        int64_t time = 0;
        int64_t size = -1;
        QFile probe;
        if (probe.Open(f->fullName.c_str(), true)) {
            time = sys::FileWriteTime(probe.handle);
            if (time < 0) return false;
            size = sys::FileSize(probe.handle);
            probe.Close();
        }
        // The time keeps its two signed 32-bit halves; the size is 64-bit so files past 2 GiB
        // are recorded exactly (smaller ones are written as before).
        int32_t low = int32_t(uint32_t(uint64_t(time)));
        int32_t high = int32_t(uint32_t(uint64_t(time) >> 32));
        ok = BencodeAppendItem(out, f->fullName.c_str(), f->fullName.length, 0) &&
             BencodeAppendItem(out, "Low", 3, low) && BencodeAppendItem(out, "High", 4, high) &&
             BencodeAppendItem(out, "Size", 4, size);
    }
    ok = ok && BencodeAppendItem(out, "BitField", 8, 0) &&
         BencodeAppendItem(out, reinterpret_cast<const char*>(have.bytes), have.size, 0) &&
         out.Append("e", 1) == 1;
    return ok;
}

bool QPieces::SaveResume() {
    if (resumePath.IsEmpty()) return false;
    QMemoryStream text;
    bool ok = files && BuildResumeText(text) &&
              sys::ReplaceFileContents(resumePath.c_str(), text.data, text.length);
    // Records that could not be written must not survive: the next open checks instead.
    if (!ok) sys::DeleteFile(resumePath.c_str());
    return ok;
}

bool QPieces::LoadResume() {
    if (!FastResumeJobOn() || !files || resumePath.IsEmpty()) return false;
    std::unique_ptr<QElement> root(LoadBencodeFile(resumePath.c_str()));
    if (!root) return false;
    CloseAllFiles();
    // Each file's name is looked up once: walking the record for every file cost a job of
    // 100,000 files some 10^10 comparisons at its start. The first item of a text is the one
    // found, as Find finds it.
    std::unordered_map<std::string_view, int32_t> firstItem;
    const int32_t count = root->Count();
    firstItem.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        QElement* c = root->ChildAt(i);
        if (c && c->IsValid() && std::strlen(c->text) == size_t(c->length))
            firstItem.emplace(std::string_view(c->text, size_t(c->length)), i);
    }
    auto find = [&](const QString& key) -> int32_t {
        auto it = firstItem.find(key.View());
        return it == firstItem.end() ? -1 : it->second;
    };
    bool pass = fileCount > 0;
    for (int32_t i = 0; pass && i < fileCount; ++i) {
        QPieceFile* f = files[i];
        if (!f || f->fullName.IsEmpty()) {
            pass = false;
            break;
        }
        int32_t at = find(f->fullName);
        QElement* l = at >= 0 ? root->ChildAt(at + 1) : nullptr;
        QElement* h = l ? root->ChildAt(at + 2) : nullptr;
        QElement* s = h ? root->ChildAt(at + 3) : nullptr;
        if (!TextIs(l, "Low") || !TextIs(h, "High") || !TextIs(s, "Size")) {
            pass = false;
            break;
        }
        int64_t low = IntegerOf(l), high = IntegerOf(h), size = IntegerOf(s);
        QFile probe;
        bool open = probe.Open(f->fullName.c_str(), true);
        int64_t onDisk = open ? sys::FileSize(probe.handle) : -1;
        if (onDisk != size || (open && low == 0 && high == 0) || (!open && (low || high))) {
            pass = false;
        } else if (open) {
            uint64_t recorded = uint64_t(uint32_t(high)) << 32 | uint32_t(low);
            int64_t time = sys::FileWriteTime(probe.handle);
            if (time < 0 || uint64_t(time) != recorded) pass = false;
        }
        probe.Close();
    }
    bool accepted = false;
    if (pass) {
        int32_t at = find(QString("BitField"));
        QElement* bits = at >= 0 ? root->ChildAt(at + 1) : nullptr;
        if (bits && bits->IsValid() && bits->length == have.size && have.bytes) {
            QBitField copy;
            copy.Assign(reinterpret_cast<const uint8_t*>(bits->text), have.size);
            doneBytes = 0;
            // Only the bits of existing pieces are taken; spare bits in the record are ignored.
            for (int32_t i = 0; i < pieceCount; ++i) MarkPiece(i, copy.Get(i));
            progress = total;
            accepted = doneBytes <= total;
            if (accepted) NotifyOwner(ncCheckPass, 1, nkWhole, 0);
        }
    }
    if (accepted) {
        QString line = QString::ConcatCStr(QString::ConcatCStr(QString("["), name.c_str()), "] ");
        QueueNotice(QString::Concat(line, StorageText("WHENFASTRESUME")), ekWarning);
    }
    return accepted;
}
