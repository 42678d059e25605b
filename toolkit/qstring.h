// The owned text of the toolkit, and the decimal reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// An owned text {text, length, tag}. Empty when `text` is null or `length` is below 1; the text
// never holds a zero byte and is always followed by one.
class QString {
  public:
    char* text = nullptr;
    int32_t length = 0;
    int32_t tag = 0;  // carried with the text by string lists

    QString() = default;
    QString(const char* s);  // NOLINT: a C string converts as a copy up to its zero byte
    QString(const char* s, int32_t len) { SetText(s, len); }
    explicit QString(std::string_view s) { SetText(s.data(), static_cast<int32_t>(s.size())); }
    QString(const QString& other);
    QString(QString&& other) noexcept;
    QString& operator=(const QString& other);
    QString& operator=(QString&& other) noexcept;
    ~QString() { Clear(); }

    // The one filling rule: null text, a first zero byte or a length of 0 empty the string,
    // except that a positive length then gives that many spaces; a negative length copies up to
    // the terminating zero; otherwise at most `length` bytes, stopping at a zero byte.
    void SetText(const char* s, int32_t len);
    void Clear();

    bool IsEmpty() const { return !text || length < 1; }
    const char* c_str() const { return text ? text : ""; }
    std::string_view View() const {
        return IsEmpty() ? std::string_view() : std::string_view(text, length);
    }
    std::string Str() const { return std::string(View()); }
    bool operator==(std::string_view s) const { return View() == s; }
    bool operator==(const char* s) const { return View() == std::string_view(s ? s : ""); }
    bool operator==(const QString& o) const { return View() == o.View(); }

    static QString Concat(const QString& a, const QString& b);
    static QString ConcatCStr(const QString& a, const char* s);
    static QString FromInt(int64_t value);  // digits of a value of 0 or more
    static QString SetInt(int32_t value);   // digits with a minus sign when negative
};

// Reads an optional "-" and decimal digits up to the first other character; the low 32 bits of
// the number as signed (no overflow check). Null, empty and a lone "-" give 0.
int32_t ParseDecimal(const char* text);
