/*
 * Moves the user.ini file's [Advanced] and [Proxy] sections in and out of program-wide variables.
 * A single table gives each [Advanced] key a getter, a setter, a read default and a flag marking
 * it as a switch. LoadUserIni walks the table to set the variables and then hands a fresh proxy
 * record to QSocket. SaveUserIni walks the same table in the same order and writes the proxy back
 * from QSocket. ValidateAdvancedSettings clamps the values afterwards, since loading checks
 * nothing.
 */
#include "client/core/quserini.h"

#include "engine/qengineoptions.h"
#include "platform/sys/sysini.h"
#include "storage/qstorageoptions.h"
#include "toolkit/qproxy.h"
#include "toolkit/qsocket.h"

// These start at the same values as their table's read defaults, so a missing file and a file
// without the key give the same result.
bool DenyHibernate = true;
int32_t AutoPack = 70;
bool NoClipboard = false;
bool DenyShutdown = true;
int32_t TipLeft = -1;
int32_t TipTop = -1;

namespace {

constexpr const char* kAdvanced = "Advanced";
constexpr const char* kProxy = "Proxy";

// The [Advanced] keys in the file's order; each reads and writes one variable.
struct AdvancedKey {
    const char* key;
    int32_t (*get)();
    void (*set)(int32_t);
    // Used only when the key is absent from a file that did load.
    int32_t initial;  // the read default
    // Example: PortMapEx=5 is set as 1 and saved back as "1".
    bool flag;        // read as value != 0, written as "1" or "0"
};

// Turns a bool, or a value loaded from an atomic, into the table's int32_t; true becomes 1.
template <typename T>
int32_t Load(const T& v) {
    return int32_t(v);
}

// The entry with null get and set is the only text key; both loops check for the null getter and
// handle it separately.
const AdvancedKey kAdvancedKeys[] = {
    {"PortMapEx", [] { return Load(Engine().PortMapEx.load()); },
     [](int32_t v) { Engine().PortMapEx = v != 0; }, 0, true},
    {"PortMapAddressEx", nullptr, nullptr, 0, false},  // the one text
    {"FastUpdate", [] { return Load(Engine().FastUpdate.load()); },
     [](int32_t v) { Engine().FastUpdate = v != 0; }, 0, true},
    {"FastUpdateInterval", [] { return Engine().FastUpdateInterval.load(); },
     [](int32_t v) { Engine().FastUpdateInterval = v; }, 600, false},
    {"OptimizeBuffer", [] { return __atomic_load_n(&OptimizeBufferValue, __ATOMIC_RELAXED); },
     [](int32_t v) { __atomic_store_n(&OptimizeBufferValue, v, __ATOMIC_RELAXED); }, 256, false},
    {"DenyHibernate", [] { return Load(DenyHibernate); }, [](int32_t v) { DenyHibernate = v; }, 1,
     true},
    {"AutoPack", [] { return AutoPack; }, [](int32_t v) { AutoPack = v; }, 70, false},
    {"AutoAdjust", [] { return Engine().AutoAdjust.load(); },
     [](int32_t v) { Engine().AutoAdjust = v; }, 4, false},
    {"TipLeft", [] { return TipLeft; }, [](int32_t v) { TipLeft = v; }, -1, false},
    {"TipTop", [] { return TipTop; }, [](int32_t v) { TipTop = v; }, -1, false},
    {"NoClipboard", [] { return Load(NoClipboard); }, [](int32_t v) { NoClipboard = v; }, 0, true},
    {"DenyShutdown", [] { return Load(DenyShutdown); }, [](int32_t v) { DenyShutdown = v; }, 1,
     true},
};

}  // namespace

void LoadUserIni(const std::string& path) {
    sys::IniFile ini;
    // An empty path or a failed load returns before anything is set, so every variable keeps its
    // current value.
    if (path.empty() || !ini.Load(path.c_str())) return;
    for (const AdvancedKey& k : kAdvancedKeys) {
        if (!k.get) {
            std::string text = ini.GetString(kAdvanced, k.key, "", kPortMapAddressBuffer);
            SetPortMapAddress(QString(std::string_view(text)));
            continue;
        }
        int32_t v = ini.GetInt(kAdvanced, k.key, k.initial);
        // A switch gets exactly 0 or 1, whatever number the file holds.
        k.set(k.flag ? v != 0 : v);
    }
    QProxy proxy;
    proxy.enabled = uint8_t(ini.GetInt(kProxy, "Proxy", 1)) != 0;
    proxy.port = uint16_t(ini.GetInt(kProxy, "Port", 8080));
    proxy.address = uint32_t(ini.GetInt(kProxy, "Address", 0));
    // The timeout is not stored in the file and is reset on every load.
    proxy.timeout = -1;
    proxy.user = QString(std::string_view(ini.GetString(kProxy, "User", "", kProxyTextBuffer)));
    proxy.password = QString(std::string_view(ini.GetString(kProxy, "Pass", "", kProxyTextBuffer)));
    QSocket::SetProxySettings(proxy);
}

void SaveUserIni(const std::string& path) {
    if (path.empty()) return;
    sys::IniFile ini;
    // Loading first keeps keys and lines that the table does not cover; the return value is
    // ignored.
    ini.Load(path.c_str());  // a missing file starts empty
    for (const AdvancedKey& k : kAdvancedKeys) {
        if (!k.get) {
            QString text = PortMapAddress();
            ini.SetString(kAdvanced, k.key, text.View());
        } else {
            ini.SetInt(kAdvanced, k.key, k.flag ? (k.get() != 0) : k.get());
        }
    }
    QProxy proxy = QSocket::GetProxySettings();
    ini.SetInt(kProxy, "Proxy", int8_t(proxy.enabled));
    ini.SetInt(kProxy, "Address", int32_t(proxy.address));
    ini.SetString(kProxy, "Port", std::to_string(unsigned(proxy.port)));
    ini.SetString(kProxy, "User", proxy.user.View());
    ini.SetString(kProxy, "Pass", proxy.password.View());
    // Private to the user: the password is stored as it was typed.
    ini.Save(path.c_str(), 0600);
}

void ValidateAdvancedSettings() {
    QString address = PortMapAddress();
    if (size_t(address.length) > kPortMapAddressField - 1)
        SetPortMapAddress(QString(address.View().substr(0, kPortMapAddressField - 1)));
    int32_t interval = Engine().FastUpdateInterval;
    // Outside 60..3600 falls back to 1800, which is not the 600 used as the read default.
    if (interval < 60 || interval > 3600) Engine().FastUpdateInterval = 1800;
    int32_t buffer = __atomic_load_n(&OptimizeBufferValue, __ATOMIC_RELAXED);
    if (buffer < 32 || buffer > 2048) __atomic_store_n(&OptimizeBufferValue, 256, __ATOMIC_RELAXED);
    if (Engine().AutoAdjust < 0) Engine().AutoAdjust = 4;
    // The valid range is 0..99 inclusive.
    if (AutoPack < 0 || AutoPack > 99) AutoPack = 70;
}
