#include "definition/DefinitionError.h"

#include <pugixml.hpp>

DefinitionError::DefinitionError(const pugi::xml_node& node, const std::string& message)
    : std::runtime_error(message), offset(node ? node.offset_debug() : -1) {}

namespace {

// Length of the UTF-8 sequence starting at text, or 0 when it is not a
// well-formed one (overlong forms, surrogates and values above U+10FFFF
// included).
size_t sequenceLength(const unsigned char* text) {
    const unsigned char c = text[0];
    if (c < 0x80) return 1;
    auto cont = [&](int i) { return (text[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && text[1] < 0xA0) return 0;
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

bool validUtf8(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const size_t length = sequenceLength(p);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

}  // namespace

InvalidText findInvalidUtf8(const pugi::xml_node& root) {
    // Iterative walk: a deeply nested document must not exhaust the stack.
    pugi::xml_node node = root;
    while (node) {
        const pugi::xml_node element = node.type() == pugi::node_element ? node : node.parent();
        bool valid = validUtf8(node.name()) && validUtf8(node.value());
        for (pugi::xml_attribute attribute : node.attributes()) {
            valid = valid && validUtf8(attribute.name()) && validUtf8(attribute.value());
        }
        if (!valid) return InvalidText{node.offset_debug(), element.name()};
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) node = node.parent();
        if (!node || node == root) break;
        node = node.next_sibling();
    }
    return InvalidText{};
}
