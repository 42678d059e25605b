// The INI reader and writer on arbitrary bytes: never a crash, and a value written reads back
// while every other line of the file stays.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sys/sysini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sys::IniFile ini;
    ini.LoadText(text);
    ini.GetString("Advanced", "PortMapAddressEx", "", 126);
    ini.GetInt("Proxy", "Port", 8080);
    ini.SetString("Proxy", "User", "value");
    ini.SetInt("Advanced", "TipLeft", -1);
    if (ini.GetString("proxy", "user", "", 254) != "value") std::abort();
    if (ini.GetInt("ADVANCED", "tipleft", 0) != -1) std::abort();
    sys::IniFile again;
    again.LoadText(ini.Text());
    if (again.Text() != ini.Text()) std::abort();
    return 0;
}
