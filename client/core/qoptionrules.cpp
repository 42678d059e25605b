/*
 * Keeps preference values in their ranges and converts between the dialog's texts and stored
 * values. NormalizeOptions resets each out-of-range number to a default through Force; the radio
 * groups map stored values to button indices through small tables with a fallback for unknown
 * values; the proxy helpers turn box texts into a QProxy record and the record back into texts.
 */
#include "client/core/qoptionrules.h"

#include <charconv>
#include <cstdio>

#include "toolkit/qsocket.h"

namespace {

bool Within(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// Out of range gives the default, not the nearest bound: a MaxRunning of 0 or 150 both become 3.
void Force(int32_t& value, int32_t low, int32_t high, int32_t otherwise) {
    if (!Within(value, low, high)) value = otherwise;
}

// A folder text keeps or gains its trailing separator; an empty one stays empty.
void EndWithSeparator(QString& folder) {
    // "dl" becomes "dl/", while "dl/" and an empty text stay as they are.
    if (!folder.IsEmpty() && folder.View().back() != '/') folder = QString::ConcatCStr(folder, "/");
}

int IndexOf(const int32_t* values, int count, int32_t value, int otherwise) {
    for (int i = 0; i < count; ++i)
        if (values[i] == value) return i;
    return otherwise;
}

int32_t ValueAt(const int32_t* values, int count, int index, int32_t otherwise) {
    return index >= 0 && index < count ? values[index] : otherwise;
}

// Each table lists values in the order of the dialog's buttons, so a value's position in it is its
// button's index.
constexpr int32_t kDoubleClick[] = {1, 2, 3, 4};
constexpr int32_t kJobType[] = {jtManual, jtImmediately, jtScheduled};
constexpr int32_t kEventLog[] = {3, 2, 1, 0};

}  // namespace

void NormalizeOptions(QAppOption* option) {
    if (!option) return;
    QAppOption& o = *option;
    Force(o.EverySave, 1, 99, 1);
    Force(o.ErrorRetry, 1, 1023, 900);
    Force(o.ErrorDelay, 1, 127, 10);
    Force(o.MaxRunning, 1, 99, 3);
    Force(o.DefaultPort, 1, 65534, 6881);
    Force(o.DownloadSpeed, 1, 102399, 300);
    Force(o.UploadSpeed, 1, 102399, 100);
    Force(o.Scale, 1, 1023, 10);
    // Only a negative ratio is replaced; zero and any positive value stay, as there is no upper
    // bound.
    if (o.FreeRatio < 0) o.FreeRatio = 32;
    EndWithSeparator(o.TorrentPath);

    QJobOption& f = o.FOption;
    // These texts are cleared on every normalise, so the stored default job options never hold
    // them.
    f.Comment.Clear();
    f.Refer.Clear();
    f.Rename.Clear();
    EndWithSeparator(f.SaveTo);
    QJobControl& c = f.Control;
    Force(c.MaxDownload, 1, 128, 10);
    // MaxUpload alone has 0 as its low bound and its default.
    Force(c.MaxUpload, 0, 128, 0);
    Force(c.ErrorRetry, 1, 10240, 900);
    Force(c.ErrorDelay, 1, 600, 6);
    Force(c.UploadRatio, 1, 10240, 22);
    Force(c.CacheSize, 1, 1024, 60);
    Force(c.ReseedTime, 1, 1024, 12);
    // The job speeds have only a lower bound: any value above 0 stays.
    if (c.DownloadSpeed < 1) c.DownloadSpeed = 300;
    if (c.UploadSpeed < 1) c.UploadSpeed = 100;
}

std::string TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

int32_t TextToIntDef(std::string_view text, int32_t fallback) {
    // One leading '+' is dropped because from_chars takes '-' but not '+': "+42" gives 42, "-5"
    // gives -5, while "++42", "42x" and "2147483648" give the fallback.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return fallback;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return fallback;
    return value;
}

int DoubleClickIndex(int32_t value) {
    // An unknown value selects the last button: 7 gives index 3, which reads back as 4.
    return IndexOf(kDoubleClick, 4, value, 3);
}
int32_t DoubleClickValue(int index) {
    // An index out of range reads back as 4, the last value.
    return ValueAt(kDoubleClick, 4, index, 4);
}
int JobTypeIndex(QJobType value) {
    // An unknown type selects the middle button, jtImmediately.
    return IndexOf(kJobType, 3, value, 1);
}
QJobType JobTypeValue(int index) {
    return static_cast<QJobType>(ValueAt(kJobType, 3, index, jtImmediately));
}
int EventLogIndex(int32_t value) {
    // An unknown level such as 9 selects index 1, which reads back as 2.
    return IndexOf(kEventLog, 4, value, 1);
}
int32_t EventLogValue(int index) {
    return ValueAt(kEventLog, 4, index, 2);
}

int32_t DefaultPortFromText(std::string_view text) {
    // " 7000 " gives 7000; an empty box or "70a" gives 6881.
    return TextToIntDef(TrimBlanks(text), 6881);
}

std::string PortMapAddressFromText(std::string_view text) {
    std::string trimmed = TrimBlanks(text);
    // The cut to 120 bytes comes after trimming, so blanks never use up the limit.
    if (trimmed.size() > 120) trimmed.resize(120);
    return trimmed;
}

QProxy ReadProxyFields(const QProxyFields& fields) {
    QProxy record;
    // Only the low 16 bits are kept: 70000 becomes 4464 and -1 becomes 65535.
    record.port = static_cast<uint16_t>(TextToIntDef(TrimBlanks(fields.port), 8080) & 0xFFFF);
    record.address = QSocket::ResolveHost(TrimBlanks(fields.server).c_str());
    record.enabled = fields.enabled;
    record.timeout = -1;
    // The password alone is not trimmed, so blanks around it stay part of it.
    record.password = QString(std::string_view(fields.password));
    record.user = QString(std::string_view(TrimBlanks(fields.user)));
    return record;
}

QProxyFields ShowProxyFields(const QProxy& record) {
    QProxyFields fields;
    // The address is held in network byte order: its first byte in memory is the first number.
    const auto* b = reinterpret_cast<const unsigned char*>(&record.address);
    char dotted[20];
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    fields.server = dotted;
    fields.port = std::to_string(record.port);
    fields.user = record.user.Str();
    fields.password = record.password.Str();
    // The tick needs the record enabled, an address that is neither 0 nor all ones, and a non-zero
    // port.
    fields.enabled =
        record.enabled && record.address != 0 && record.address != 0xFFFFFFFFu && record.port != 0;
    return fields;
}
