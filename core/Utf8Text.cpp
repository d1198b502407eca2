/*
 * Validates UTF-8 one sequence at a time through utf8SequenceLength. It repairs invalid text by
 * keeping each well-formed sequence and re-encoding every other byte as a two-byte Latin-1
 * character.
 */
#include "core/Utf8Text.h"

size_t utf8SequenceLength(const unsigned char* text, size_t size) {
    if (size == 0) return 0;
    const unsigned char c = text[0];
    if (c < 0x80) return 1;
    auto cont = [&](size_t i) { return i < size && (text[i] & 0xC0) == 0x80; };
    // Lead bytes 0xC0 and 0xC1 could only encode overlong forms of ASCII, so two-byte sequences
    // start at 0xC2.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && text[1] < 0xA0) return 0;
        // After 0xED, a second byte above 0x9F would encode a UTF-16 surrogate.
        if (c == 0xED && text[1] > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && text[1] < 0x90) return 0;
        if (c == 0xF4 && text[1] > 0x8F) return 0;
        return 4;
    }
    return 0;
}

bool isValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceLength(p + at, text.size() - at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8WithLatin1Fallback(const std::string& text) {
    if (isValidUtf8(text)) return text;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    // Each byte grows to at most two, so this one reservation covers the worst case.
    out.reserve(text.size() * 2);
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceLength(p + at, text.size() - at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        // A byte 0x80-0xFF as the Latin-1 character of that code.
        out += static_cast<char>(0xC0 | (p[at] >> 6));
        out += static_cast<char>(0x80 | (p[at] & 0x3F));
        ++at;
    }
    return out;
}
