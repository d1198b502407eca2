#include "audio/StatusText.h"

namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
constexpr const char* ELLIPSIS = "...";

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes
// there do not form one (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, or cut short).
size_t sequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string statusText(const std::string& text) {
    std::string out;
    size_t i = 0;
    // Past the limit the rest is not needed: only whether there was more.
    while (i < text.size() && out.size() <= MAX_STATUS_BYTES) {
        const size_t n = sequenceLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (n == 0)
            out += REPLACEMENT;
        else if (n == 1 && (c < 0x20 || c == 0x7f))
            out += '?';
        else
            out.append(text, i, n);
        i += n == 0 ? 1 : n;
    }
    if (out.size() <= MAX_STATUS_BYTES && i == text.size()) return out;
    size_t cut = MAX_STATUS_BYTES - 3;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    return out + ELLIPSIS;
}
