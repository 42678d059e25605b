#include "engine/qjoboption.h"

#include "engine/qdictio.h"

using namespace dictio;

namespace {

// Keeps v when lo <= v <= hi, else gives `otherwise`.
int32_t InRange(int32_t v, int32_t lo, int32_t hi, int32_t otherwise) {
    return v >= lo && v <= hi ? v : otherwise;
}

// One item of the job option dictionary, in the order it is written: a text of the record, its
// type, or an integer or flag of its limits. A missing key reads as `missing`; the range step
// of the limits follows the read.
struct Field {
    const char* key;
    QString QJobOption::*text;
    QJobType QJobOption::*type;
    int32_t QJobControl::*number;
    bool QJobControl::*flag;
    int32_t missing;
};

constexpr Field T(const char* key, QString QJobOption::*f) {
    return {key, f, nullptr, nullptr, nullptr, 0};
}
constexpr Field O(const char* key, QJobType QJobOption::*f, QJobType missing) {
    return {key, nullptr, f, nullptr, nullptr, missing};
}
constexpr Field N(const char* key, int32_t QJobControl::*f, int32_t missing) {
    return {key, nullptr, nullptr, f, nullptr, missing};
}
constexpr Field B(const char* key, bool QJobControl::*f) {
    return {key, nullptr, nullptr, nullptr, f, 0};
}

const Field kFields[] = {
    T("Comment", &QJobOption::Comment),
    T("Refer", &QJobOption::Refer),
    T("Category", &QJobOption::Category),
    T("SaveTo", &QJobOption::SaveTo),
    T("Rename", &QJobOption::Rename),
    O("Type", &QJobOption::Type, jtManual),
    N("MaxDownload", &QJobControl::MaxDownload, -1),
    N("MaxUpload", &QJobControl::MaxUpload, -1),
    N("UploadRatio", &QJobControl::UploadRatio, -1),
    N("CacheSize", &QJobControl::CacheSize, -1),
    B("Reseed", &QJobControl::Reseed),
    N("ReseedTime", &QJobControl::ReseedTime, 0),
    N("DownloadSpeed", &QJobControl::DownloadSpeed, 0),
    N("UploadSpeed", &QJobControl::UploadSpeed, 0),
    B("Allocate", &QJobControl::Allocate),
};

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
    for (const Field& f : kFields) {
        if (f.text)
            PutText(d, f.key, this->*f.text);
        else if (f.flag)
            PutBool(d, f.key, Control.*f.flag);
        else if (f.type)
            PutInt(d, f.key, this->*f.type);
        else
            PutInt(d, f.key, Control.*f.number);
    }
    return d;
}

bool QJobOption::LoadFromElement(QElement* e) {
    if (!IsDictionary(e)) return false;
    for (const Field& f : kFields) {
        if (f.text)
            this->*f.text = GetText(e, f.key);
        else if (f.flag)
            Control.*f.flag = GetBool(e, f.key, f.missing != 0);
        else if (f.type)
            // Any stored number is kept as it is, including one that names no type.
            this->*f.type = static_cast<QJobType>(GetInt(e, f.key, f.missing));
        else
            Control.*f.number = GetInt(e, f.key, f.missing);
    }
    Control.ForceRange();
    EnsureTrailingSeparator(SaveTo);
    EnsureTrailingSeparator(Rename);
    return true;
}
