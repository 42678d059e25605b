// The language files of the program's "language/" folder, as the Language menu lists them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// LegacyTextToUtf8: a language file's text in UTF-8.
#include "platform/sys/syscodepage.h"

// The bare names of the regular files in `folder` whose names end in ".lng" in any letter case,
// sorted by name; empty when the folder is missing or holds none.
std::vector<std::string> ListLanguageFiles(const std::string& folder);
// The menu caption of a language file: the Name of its [About] section (at most 255 bytes),
// empty when the file, the section or the key is missing.
std::string LanguageMenuName(const std::string& path);
