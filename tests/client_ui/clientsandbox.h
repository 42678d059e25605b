// What every test that starts the real client prepares: the sandbox as the user's home, and a
// config.torrent that keeps the program's jobs on loopback.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "client/core/qclientcore.h"
#include "client/core/qconfigfile.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"

namespace qtest {

// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR inside the sandbox. The runtime
// folder (made private, as the program wants it) holds the single-instance lock and channel:
// the program's exit leaves both behind, as it would in a real session's runtime folder, and
// they go with the sandbox instead of staying in the system's temporary folder.
inline void UseSandboxHome(const std::string& home, const std::string& config,
                           const std::string& data, const std::string& runtime) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Writes config.torrent into the program folder `client`: downloads to `saveTo`, the jobs bound
// to 127.0.0.2 on a free port; `adjust` sets further options before it is written.
inline bool WriteClientConfig(const std::string& client, const std::string& saveTo,
                              const std::function<void(QAppOption&)>& adjust = nullptr) {
    QClientCore core;
    core.InitFolders(QString(std::string_view(client)));
    core.AppOption.FOption.SaveTo = QString(std::string_view(saveTo));
    core.AppOption.GetAddress = false;
    core.AppOption.Address = QString("127.0.0.2");
    core.AppOption.DefaultPort = FreeLoopbackPort();
    if (adjust) adjust(core.AppOption);
    return SaveConfigFile(core, nullptr);
}

}  // namespace qtest
