#include "engine/qjoboption.h"

#include "engine/qdictio.h"

using namespace dictio;

namespace {

// Keeps v when lo <= v <= hi, else gives `otherwise`.
int32_t InRange(int32_t v, int32_t lo, int32_t hi, int32_t otherwise) {
    return v >= lo && v <= hi ? v : otherwise;
}

}  // namespace

void QJobControl::ForceRange() {
    MaxDownload = InRange(MaxDownload, 1, 128, 10);
    MaxUpload = InRange(MaxUpload, 0, 128, 0);
    ErrorRetry = InRange(ErrorRetry, 1, 10240, 900);
    ErrorDelay = InRange(ErrorDelay, 1, 600, 6);
    UploadRatio = InRange(UploadRatio, 1, 10240, 22);
    CacheSize = InRange(CacheSize, 1, 1024, 60);
    DownloadSpeed = InRange(DownloadSpeed, 1, INT32_MAX, 300);
    UploadSpeed = InRange(UploadSpeed, 1, INT32_MAX, 100);
    ReseedTime = InRange(ReseedTime, 1, 1024, 12);
}

QDictionaryElement* QJobOption::SaveToElement() const {
    QDictionaryElement* d = NewDictionaryElement();
    PutText(d, "Comment", Comment);
    PutText(d, "Refer", Refer);
    PutText(d, "Category", Category);
    PutText(d, "SaveTo", SaveTo);
    PutText(d, "Rename", Rename);
    PutInt(d, "Type", Type);
    PutInt(d, "MaxDownload", Control.MaxDownload);
    PutInt(d, "MaxUpload", Control.MaxUpload);
    PutInt(d, "UploadRatio", Control.UploadRatio);
    PutInt(d, "CacheSize", Control.CacheSize);
    PutBool(d, "Reseed", Control.Reseed);
    PutInt(d, "ReseedTime", Control.ReseedTime);
    PutInt(d, "DownloadSpeed", Control.DownloadSpeed);
    PutInt(d, "UploadSpeed", Control.UploadSpeed);
    PutBool(d, "Allocate", Control.Allocate);
    return d;
}

bool QJobOption::LoadFromElement(QElement* e) {
    if (!IsDictionary(e)) return false;
    Comment = GetText(e, "Comment");
    Refer = GetText(e, "Refer");
    Category = GetText(e, "Category");
    SaveTo = GetText(e, "SaveTo");
    Rename = GetText(e, "Rename");
    Type = GetInt(e, "Type", 0);
    Control.MaxDownload = GetInt(e, "MaxDownload", -1);
    Control.MaxUpload = GetInt(e, "MaxUpload", -1);
    Control.UploadRatio = GetInt(e, "UploadRatio", -1);
    Control.CacheSize = GetInt(e, "CacheSize", -1);
    Control.Reseed = GetBool(e, "Reseed", false);
    Control.Allocate = GetBool(e, "Allocate", false);
    Control.ReseedTime = GetInt(e, "ReseedTime", 0);
    Control.DownloadSpeed = GetInt(e, "DownloadSpeed", 0);
    Control.UploadSpeed = GetInt(e, "UploadSpeed", 0);
    Control.ForceRange();
    EnsureTrailingSeparator(SaveTo);
    EnsureTrailingSeparator(Rename);
    return true;
}
