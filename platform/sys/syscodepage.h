// Text in the legacy code page, in place of MultiByteToWideChar with the ANSI code page: the
// program works in UTF-8, while older text files were written in Windows-1252.
#pragma once
#include <string>
#include <string_view>

// `text` in UTF-8: valid UTF-8 stays as it is, anything else is taken as Windows-1252.
std::string LegacyTextToUtf8(std::string_view text);
