#pragma once
// How a preset value is written and read: one kind per encoding.

#include <string>

enum class PresetValueKind {
    Number,   // one double, 10 significant digits
    Integer,  // decimal int
    Flag,     // "true" / "false"
    Pair,     // x,y narrowed to float
    Triple,   // x,y,z
    Quad,     // x,y,z,w
    Text,     // verbatim
    None,     // not stored (written with an empty value, never read)
};

// The encoding of a definition parameter's declared type.
PresetValueKind kindOfDeclaredType(const std::string& declaredType);
// The encoding that a "type" tag in a file selects.
PresetValueKind kindOfTag(const std::string& tag);
