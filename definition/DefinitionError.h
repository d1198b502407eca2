#pragma once
// A definition the reader rejects: the exact message an author sees, and
// where in the document it was found (a byte offset, -1 when unknown).

#include <cstddef>
#include <stdexcept>
#include <string>

namespace pugi {
class xml_node;
}

struct DefinitionError : std::runtime_error {
    DefinitionError(const std::string& message, std::ptrdiff_t byteOffset)
        : std::runtime_error(message), offset(byteOffset) {}
    DefinitionError(const pugi::xml_node& node, const std::string& message);
    std::ptrdiff_t offset;
};

// The byte offset of the first place in the document, element or attribute
// value, that is not valid UTF-8, and that element, or -1 when all is valid.
struct InvalidText {
    std::ptrdiff_t offset = -1;
    std::string element;
};
InvalidText findInvalidUtf8(const pugi::xml_node& root);
