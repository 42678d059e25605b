// Encoding and parsing helpers for the dictionary tests.
#pragma once
#include <memory>
#include <string>

#include "toolkit/qbencode.h"
#include "toolkit/qmemorystream.h"

// A failed encoding returns "<invalid>", so tests can still compare a string.
inline std::string Encode(QElement* e) {
    QMemoryStream out;
    if (!BencodeEncode(e, out)) return "<invalid>";
    return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
}

// The caller owns the parsed tree; the size is narrowed to the 32-bit length the parser takes.
inline std::unique_ptr<QElement> Parse(const std::string& bytes) {
    return std::unique_ptr<QElement>(
        BencodeParse(bytes.data(), static_cast<int32_t>(bytes.size())));
}
