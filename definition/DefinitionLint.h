#pragma once
// The author's checks of a definition document beyond what the reader
// refuses: unknown elements and attributes, references that resolve to
// nothing, duplicates, names taken by the framework's own controls, numbers
// that are not finite, repetition counts out of range, kernel files that do
// not exist. Every finding carries the byte offset where it was found.
//
// The reader decides what a definition is; these checks run on a document
// the reader accepted (or, when it refused it, add what may explain why).

#include <cstddef>
#include <string>
#include <vector>

#include <pugixml.hpp>

enum class FindingSeverity { Warning, Error };

struct Finding {
    FindingSeverity severity = FindingSeverity::Error;
    std::ptrdiff_t offset = -1;  // byte offset in the document, -1 unknown
    std::string message;
};

struct LintOptions {
    // Check that each kernel's file is among kernelFiles (file names,
    // without folders).
    bool checkKernelFiles = false;
    std::vector<std::string> kernelFiles;
    // The bundle rules: a <pipeline> of <process> elements.
    bool embedded = false;
};

// The document must have been parsed in place from text (pugixml's
// load_buffer_inplace on text's own characters), so that attribute
// positions can be given.
std::vector<Finding> lintDefinition(const pugi::xml_document& document, const std::string& text,
                                    const LintOptions& options);

// Only the unknown elements and attributes (with their suggestions).
std::vector<Finding> lintSchema(const pugi::xml_document& document, const std::string& text);

// Attribute values that hold a raw '<' (which XML forbids and the parser
// lets through). parsed is the text the document was parsed from in place,
// original the same text as it was before.
std::vector<Finding> lintAttributeText(const pugi::xml_document& document, const std::string& parsed,
                                       const std::string& original);

// The innermost element still open at byte `offset` of a document: its name
// and the offset of its name; an empty name when none is. For a document the
// parser refused, it names the tag that was not closed.
struct OpenTag {
    std::string name;
    std::ptrdiff_t offset = -1;
};
OpenTag openTagAt(const std::string& text, std::ptrdiff_t offset);

// The offset of an attribute in text, else of the element that holds it.
std::ptrdiff_t attributeOffset(const pugi::xml_attribute& attribute, const pugi::xml_node& owner,
                               const std::string& text);

// 1-based line and column (in bytes) of a byte offset in text.
struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};
class LineIndex {
  public:
    explicit LineIndex(const std::string& text);
    TextPosition at(std::ptrdiff_t offset) const;

  private:
    std::vector<size_t> lineStarts;
};

// The candidate closest to word by edit distance, or empty when none is
// close enough to be a plausible misspelling.
std::string closestName(const std::string& word, const std::vector<std::string>& candidates);

// Names of the controls every effect carries beside its own parameters; a
// definition parameter must not take one.
bool isFrameworkControlName(const std::string& name);
