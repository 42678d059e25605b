/*
 * Keeps an INI file as a vector of its lines. Load or LoadText splits the text at line feeds. Find
 * and the getters scan those lines for a section header and then a key line. SetString edits,
 * inserts or appends single lines, leaving the rest as they were. Text joins the lines with a line
 * feed after each, and Save hands that text to ReplaceFileContents. Section and key names match
 * without regard to ASCII letter case, and names and values lose surrounding spaces and tabs.
 */
#include "platform/sys/sysini.h"

#include "platform/sys/sysfile.h"

namespace sys {

namespace {

// Strips only spaces and tabs from both ends; other whitespace such as a carriage return stays,
// which is why LoadText drops carriage returns itself.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Folds only ASCII A–Z, so every other byte, including non-ASCII letters, must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name of a "[name]" line; false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line[0] != '[') return false;
    // Without a closing bracket the name runs to the end of the trimmed line, so "[abc" names
    // "abc"; anything after "]" is ignored.
    size_t close = line.find(']');
    name =
        Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The key and value of a "key=value" line; false for comments and lines without "=".
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(line);
    // A line starting with ';' after its blanks is a comment even when it holds '=', e.g. "; a=b".
    if (t.empty() || t[0] == ';') return false;
    // The first '=' splits the line, so " a = b=c " gives key "a" and value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

}  // namespace

bool IniFile::Load(const char* path) {
    lines_.clear();
    if (!path || !*path) return false;
    // lines_ was cleared above, so a missing or unreadable file leaves no lines rather than the
    // previous ones.
    FileHandle f = OpenFile(path, OpenMode::ReadExisting);
    if (f == kNoFile) return false;
    std::string text;
    char buffer[8192];
    bool ok = true;
    for (;;) {
        // A negative position reads at the current file position, so successive calls walk the
        // file in 8192-byte pieces until ReadAt returns 0.
        int64_t n = ReadAt(f, buffer, sizeof buffer, -1);
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    CloseFile(f);
    // A read error anywhere keeps LoadText from running, so a partly read file is never parsed.
    if (ok) LoadText(text);
    return ok;
}

void IniFile::LoadText(std::string_view text) {
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        // A final line feed gives no empty last line: "a\nb\n" yields two lines, while "a\n\nb"
        // yields three with an empty middle one.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Trailing carriage returns were dropped, so a CRLF file loads like an LF one; Text writes
        // it back with LF endings only.
        lines_.emplace_back(line);
        start = end + 1;
    }
}

std::string IniFile::Text() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += '\n';
    }
    return out;
}

bool IniFile::Save(const char* path, unsigned mode) const {
    std::string text = Text();
    return ReplaceFileContents(path, text.data(), int64_t(text.size()), mode);
}

bool IniFile::Find(std::string_view section, std::string_view key, std::string& value) const {
    bool inSection = false, seen = false;
    for (const std::string& line : lines_) {
        std::string_view name, k, v;
        if (SectionName(line, name)) {
            // Only the first section of the name counts, as for the writer.
            if (seen) return false;
            inSection = SameIgnoringCase(name, section);
            seen = inSection;
        } else if (inSection && KeyLine(line, k, v) && SameIgnoringCase(k, key)) {
            value.assign(v);
            return true;
        }
    }
    return false;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback, size_t bufferSize) const {
    std::string value;
    if (!Find(section, key, value)) value.assign(fallback);
    // bufferSize 0 gives an empty result; bufferSize 5 keeps at most 4 bytes, so "abcdef" becomes
    // "abcd". The fallback is cut the same way.
    size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;
    if (value.size() > limit) value.resize(limit);
    return value;
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
    std::string value;
    // A present key whose value has no digits gives 0, not the fallback.
    return Find(section, key, value) ? ParseIniInt(value) : fallback;
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    // Cutting at the first CR or LF keeps a value from splitting into extra lines: "a\r\nb" is
    // stored as "a".
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string line = std::string(key) + "=" + std::string(value);
    // The section's extent: its header line and the line after its last key.
    size_t header = lines_.size(), insertAt = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name, k, v;
        if (SectionName(lines_[i], name)) {
            // A header after the matching one ends the section, so a later section of the same
            // name is neither changed nor extended.
            if (header != lines_.size()) break;
            if (SameIgnoringCase(name, section)) insertAt = (header = i) + 1;
        } else if (header != lines_.size() && KeyLine(lines_[i], k, v)) {
            if (SameIgnoringCase(k, key)) {
                // The key keeps the spelling the file gave it.
                lines_[i] = std::string(Trim(lines_[i].substr(0, lines_[i].find('=')))) + "=" +
                            std::string(value);
                return;
            }
            // insertAt follows the section's last key line, so a new key goes after it and before
            // trailing blank or comment lines; with no keys it stays just after the header.
            insertAt = i + 1;
        }
    }
    if (header == lines_.size()) {
        // A blank line separates a new section from a non-blank last line; an empty file or a
        // blank last line gets none.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
        return;
    }
    lines_.insert(lines_.begin() + ptrdiff_t(insertAt), line);
}

void IniFile::SetInt(std::string_view section, std::string_view key, int32_t value) {
    SetString(section, key, std::to_string(value));
}

int32_t ParseIniInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;  // unsigned, so that a long number wraps instead of overflowing
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + uint32_t(text[i] - '0');
    // Negation wraps in unsigned arithmetic before the conversion, so "-2147483648" gives
    // INT32_MIN and "4294967295" gives -1.
    return int32_t(negative ? 0u - value : value);
}

}  // namespace sys
