// INI files, in place of the private-profile services (GetPrivateProfileStringA,
// GetPrivateProfileIntA, WritePrivateProfileStringA). The file is held as its lines, so that a
// write changes one line and every other line (foreign keys, comments, blank lines) stays as the
// file had it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

class IniFile {
  public:
    // Reads the file; false (and no lines) when it cannot be read.
    bool Load(const char* path);
    void LoadText(std::string_view text);
    // The lines, each ended by "\n".
    std::string Text() const;
    // Writes the file whole through ReplaceFileContents; false when it cannot be written.
    bool Save(const char* path, unsigned mode = 0644) const;

    // The value of the first `key` of the first `section` (both without regard to letter case),
    // blanks around it removed; false when the file has no such key.
    bool Find(std::string_view section, std::string_view key, std::string& value) const;
    // in place of GetPrivateProfileStringA: the value, or `fallback` only when the key is missing
    // (a key with an empty value reads as empty); at most bufferSize - 1 characters, as a buffer
    // of bufferSize bytes holds them with their terminating zero.
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          size_t bufferSize) const;
    // in place of GetPrivateProfileIntA: the leading sign and digits of the value (0 when there
    // are none), or `fallback` only when the key is missing.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;
    // in place of WritePrivateProfileStringA: changes the key's line in place, or adds the key at
    // the end of its section, or adds the section at the end of the file. A value is one line:
    // it ends at its first line break.
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int32_t value);

  private:
    std::vector<std::string> lines_;
};

// The leading blanks, an optional sign and the digits that follow, as a 32-bit value (a longer
// number wraps as the 32-bit sum does); 0 without digits.
int32_t ParseIniInt(std::string_view text);

}  // namespace sys
