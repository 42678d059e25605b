/*
 * Finds the language files of a folder and reads the caption each one gives the Language menu;
 * listing and caption reading are independent, joined by the caller through a file's path.
 */
#include "client/core/qlanguagefiles.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "platform/sys/sysini.h"

namespace {

// Compares only the last four characters, lowered, so "German.LNG" and "x.lng" match, while a name
// shorter than four characters never does.
bool EndsWithLng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".lng";
}

}  // namespace

std::vector<std::string> ListLanguageFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    // Passing the error code keeps a missing folder from throwing; the loop stops at the first
    // failure and keeps the names gathered so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (EndsWithLng(name) && !it->is_directory(error)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LanguageMenuName(const std::string& path) {
    sys::IniFile file;
    // A file that cannot be loaded gives an empty caption, the same as a missing key.
    if (!file.Load(path.c_str())) return std::string();
    return LegacyTextToUtf8(file.GetString("About", "Name", "", 256));
}
