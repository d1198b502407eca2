/*
 * Builds definition errors placed at a node's byte offset. It also walks a parsed document depth
 * first, without recursion, to find the first name or value that is not valid UTF-8.
 */
#include "definition/DefinitionError.h"

#include <pugixml.hpp>

#include "core/Utf8Text.h"

DefinitionError::DefinitionError(const pugi::xml_node& node, const std::string& message)
    : std::runtime_error(message), offset(node ? node.offset_debug() : -1) {}

namespace {

bool validUtf8(const char* text) { return isValidUtf8(text); }

}  // namespace

InvalidText findInvalidUtf8(const pugi::xml_node& root) {
    // Iterative walk: a deeply nested document must not exhaust the stack.
    pugi::xml_node node = root;
    while (node) {
        // Text and other non-element nodes report the element that holds them.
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
