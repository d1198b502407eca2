// The elements and attributes the reader knows, and the warnings for any
// other: a misspelled name is otherwise silently ignored.

#include <algorithm>
#include <cstring>

#include "definition/DefinitionLint.h"

namespace {

enum class Kind {
    Effect,
    Text,
    Inputs,
    Source,
    Resources,
    Texture,
    Parameters,
    Parameter,
    Option,
    Component,
    Ui,
    UiParameter,
    Group,
    Column,
    Pages,
    Page,
    PageGroup,
    TopLevel,
    Pipeline,
    Process,
    ProcessKernel,
    Step,
    StepKernels,
    FlatKernel,
    FlatKernels,
    Conditions,
    Condition,
    ConditionParameter,
    AccumulationBuffers,
    AccumulationBuffer,
    DeviceBuffers,
    DeviceBuffer,
    AudioReactive,
    AudioTarget,
    Overlays,
    Overlay,
    Unknown,
};

// An allowed child: its name, matched exactly and case-sensitively, and the kind its own rule is
// looked up by.
struct Child {
    const char* name;
    Kind kind;
};

// What one kind accepts. anyChild serves StepKernels and FlatKernels, whose element children are
// all read as FlatKernel whatever their names. Left at Unknown, it makes every unlisted child name
// a warning.
struct ElementRule {
    Kind kind;
    std::vector<const char*> attributes;
    std::vector<Child> children;
    Kind anyChild = Kind::Unknown;  // kind of children with any name
};

// Used by every overlay element, including a <vector>, <radius> or <scale2d> nested in another
// overlay.
const std::vector<const char*> kOverlayAttributes = {"param",     "style",           "visible_when", "label",
                                                     "color",     "center",          "fixed_x",      "direction",
                                                     "magnitude", "fixed_magnitude", "angle"};

// Built once on first call. Several names can share a kind: <pipeline> and <pipelines> are both
// Pipeline, and <cuda>, <opencl> and <metal> are all ProcessKernel. A kind with no attributes
// listed, such as Text, gets a warning for each attribute it carries.
const std::vector<ElementRule>& rules() {
    static const std::vector<ElementRule> table = {
        {Kind::Effect,
         {"name", "category", "vendor", "version", "release_date", "debug_level", "frame_varying"},
         {{"description", Kind::Text},
          {"context", Kind::Text},
          {"inputs", Kind::Inputs},
          {"resources", Kind::Resources},
          {"parameters", Kind::Parameters},
          {"ui", Kind::Ui},
          {"pages", Kind::Pages},
          {"pipeline", Kind::Pipeline},
          {"pipelines", Kind::Pipeline},
          {"kernels", Kind::FlatKernels},
          {"identity_conditions", Kind::Conditions},
          {"accumulation_buffers", Kind::AccumulationBuffers},
          {"device_buffers", Kind::DeviceBuffers},
          {"audio_reactive", Kind::AudioReactive},
          {"overlays", Kind::Overlays}}},
        {Kind::Text, {}, {}},
        {Kind::Inputs, {}, {{"source", Kind::Source}}},
        {Kind::Source, {"name", "label", "border_mode", "route", "noinput", "optional", "is_mask"}, {}},
        {Kind::Resources, {}, {{"texture", Kind::Texture}}},
        {Kind::Texture, {"name", "file", "channels", "sampler", "wrap"}, {}},
        {Kind::Parameters, {}, {{"parameter", Kind::Parameter}}},
        {Kind::Parameter,
         {"name", "type", "label", "hint", "res_dependent", "default", "min", "max", "displayMin", "displayMax", "inc",
          "mustexist", "default_shape", "curve_background"},
         {{"option", Kind::Option}, {"component", Kind::Component}}},
        {Kind::Option, {"value", "label"}, {}},
        {Kind::Component, {"name", "default", "min", "max", "inc"}, {}},
        {Kind::Ui, {}, {{"parameter", Kind::UiParameter}, {"group", Kind::Group}}},
        {Kind::UiParameter, {}, {}},
        {Kind::Group, {"name", "tooltip", "open"}, {{"column", Kind::Column}, {"parameter", Kind::UiParameter}}},
        {Kind::Column, {"name", "tooltip"}, {{"parameter", Kind::UiParameter}}},
        {Kind::Pages, {}, {{"page", Kind::Page}}},
        {Kind::Page, {"name"}, {{"group", Kind::PageGroup}, {"top-level", Kind::TopLevel}}},
        {Kind::PageGroup, {}, {}},
        {Kind::TopLevel, {}, {}},
        {Kind::Pipeline, {"executions"}, {{"process", Kind::Process}, {"step", Kind::Step}}},
        {Kind::Process,
         {"name", "executions", "initialization"},
         {{"cuda", Kind::ProcessKernel}, {"opencl", Kind::ProcessKernel}, {"metal", Kind::ProcessKernel}}},
        {Kind::ProcessKernel, {"file", "executions", "dispatch", "buffer"}, {}},
        {Kind::Step, {"name", "executions"}, {{"kernels", Kind::StepKernels}}},
        {Kind::StepKernels, {}, {}, Kind::FlatKernel},
        {Kind::FlatKernels, {}, {}, Kind::FlatKernel},
        {Kind::FlatKernel, {"file", "executions"}, {}},
        {Kind::Conditions, {}, {{"condition", Kind::Condition}}},
        {Kind::Condition, {}, {{"parameter", Kind::ConditionParameter}}},
        {Kind::ConditionParameter, {"name", "operator", "value"}, {}},
        {Kind::AccumulationBuffers, {}, {{"buffer", Kind::AccumulationBuffer}}},
        {Kind::AccumulationBuffer, {"name", "strobe_param", "source_process"}, {}},
        {Kind::DeviceBuffers, {}, {{"buffer", Kind::DeviceBuffer}}},
        {Kind::DeviceBuffer, {"name", "type", "count"}, {}},
        {Kind::AudioReactive, {"slots"}, {{"target", Kind::AudioTarget}}},
        {Kind::AudioTarget, {"name"}, {}},
        {Kind::Overlays,
         {"coordinates"},
         {{"point", Kind::Overlay},
          {"radius", Kind::Overlay},
          {"scale2d", Kind::Overlay},
          {"vslider", Kind::Overlay},
          {"vector", Kind::Overlay},
          {"ellipse", Kind::Overlay},
          {"line", Kind::Overlay},
          {"qualifier", Kind::Overlay}}},
        {Kind::Overlay,
         kOverlayAttributes,
         {{"vector", Kind::Overlay}, {"radius", Kind::Overlay}, {"scale2d", Kind::Overlay}}},
    };
    return table;
}

// Linear search. Every kind but Unknown has an entry, so null means Unknown.
const ElementRule* ruleFor(Kind kind) {
    for (const ElementRule& rule : rules()) {
        if (rule.kind == kind) return &rule;
    }
    return nullptr;
}

// A suffix such as "; did you mean <inputs>?" with the name between open and close, or empty when
// nothing is close enough.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates, const char* open,
                       const char* close) {
    const std::string best = closestName(word, candidates);
    return best.empty() ? std::string() : "; did you mean " + std::string(open) + best + close + "?";
}

}  // namespace

// Returns the first candidate at the smallest restricted Damerau-Levenshtein distance below the
// bound, in the candidate's own case. The edits are insert, delete, substitute or swap two
// neighbours, each costing 1. Empty when no candidate qualifies.
std::string closestName(const std::string& word, const std::vector<std::string>& candidates) {
    // Case-insensitive edit distance with transpositions; a third of the
    // word (at least one letter) may differ.
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string a = lower(word);
    std::string best;
    // The bound is exclusive. For a 4-letter word (4+2)/3 = 2, so distances up to 2 qualify;
    // "nmae" scores 1 against "name" through one swap.
    size_t bestDistance = std::max<size_t>(1, (a.size() + 2) / 3) + 1;
    std::vector<size_t> before, previous, current;
    for (const std::string& candidate : candidates) {
        const std::string b = lower(candidate);
        const size_t lengthGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        // The distance is at least the length gap, so this candidate cannot get under the bound,
        // which shrinks as closer matches are found.
        if (lengthGap >= bestDistance) continue;
        // Rolling rows of the table: before is row i-2, needed for swaps; previous is row i-1;
        // current is row i.
        before.assign(b.size() + 1, 0);
        previous.assign(b.size() + 1, 0);
        current.assign(b.size() + 1, 0);
        for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            current[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
                current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    current[j] = std::min(current[j], before[j - 2] + 1);
                }
            }
            // After the last rotation, previous holds the final row. An empty word skips the loop
            // and scores b.size() from row 0.
            std::swap(before, previous);
            std::swap(previous, current);
        }
        // Strictly smaller, so the earlier of two equally close candidates is kept.
        if (previous[b.size()] < bestDistance) {
            bestDistance = previous[b.size()];
            best = candidate;
        }
    }
    return best;
}

// The name's position in text when its pointer lies inside that buffer, as after parsing the
// document in place from it; otherwise the owner element's offset_debug.
std::ptrdiff_t attributeOffset(const pugi::xml_attribute& attribute, const pugi::xml_node& owner,
                               const std::string& text) {
    const char* name = attribute.name();
    if (name >= text.data() && name < text.data() + text.size()) return name - text.data();
    return owner.offset_debug();
}

// Nothing is reported unless the root element is <effect>. Each finding carries a byte offset, and
// the walk below keeps the findings in document order.
std::vector<Finding> lintSchema(const pugi::xml_document& document, const std::string& text) {
    std::vector<Finding> findings;
    pugi::xml_node root = document.document_element();
    if (!root || std::strcmp(root.name(), "effect") != 0) return findings;

    // Iterative walk (element, kind): nesting depth is the file's choice.
    std::vector<std::pair<pugi::xml_node, Kind>> pending = {{root, Kind::Effect}};
    while (!pending.empty()) {
        const auto [node, kind] = pending.back();
        pending.pop_back();
        const ElementRule* rule = ruleFor(kind);
        // Only Unknown lacks a rule, and Unknown children are never pushed.
        if (rule == nullptr) continue;

        std::vector<std::string> knownAttributes(rule->attributes.begin(), rule->attributes.end());
        std::vector<std::string> seenAttributes;
        for (pugi::xml_attribute attribute : node.attributes()) {
            const std::string name = attribute.name();
            // The reader reads the first of two attributes of one name.
            if (std::find(seenAttributes.begin(), seenAttributes.end(), name) != seenAttributes.end()) {
                // A repeat, such as a second name= on one <source>, is an Error and is not checked
                // against the known names; only the first copy is judged below.
                findings.push_back(
                    {FindingSeverity::Error, attributeOffset(attribute, node, text),
                     "duplicate attribute '" + name + "' on <" + node.name() + ">: only the first is read"});
                continue;
            }
            seenAttributes.push_back(name);
            if (std::find(knownAttributes.begin(), knownAttributes.end(), name) != knownAttributes.end()) continue;
            // An unlisted name is a Warning naming the closest known attribute; 'nmae' on
            // <texture> suggests 'name'.
            findings.push_back({FindingSeverity::Warning, attributeOffset(attribute, node, text),
                                "unknown attribute '" + name + "' on <" + node.name() + ">" +
                                    suggestion(name, knownAttributes, "'", "'")});
        }

        // Names only. This list is also empty for anyChild kinds, but their children never resolve
        // to Unknown, so the 'takes no child elements' text goes only to kinds that accept none.
        std::vector<std::string> knownChildren;
        for (const Child& child : rule->children) knownChildren.push_back(child.name);
        std::vector<std::pair<pugi::xml_node, Kind>> children;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            Kind childKind = rule->anyChild;
            for (const Child& known : rule->children) {
                if (std::strcmp(known.name, child.name()) == 0) childKind = known.kind;
            }
            // Reported at the child's own offset. The child is not pushed, so nothing inside it
            // gets a finding.
            if (childKind == Kind::Unknown) {
                std::string message = "unknown element <" + std::string(child.name()) + "> in <" + node.name() + ">";
                message += knownChildren.empty() ? std::string(" (it takes no child elements)")
                                                 : suggestion(child.name(), knownChildren, "<", ">");
                findings.push_back({FindingSeverity::Warning, child.offset_debug(), message});
                continue;
            }
            children.emplace_back(child, childKind);
        }
        // Document order in the findings: push in reverse.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return findings;
}

// Errors for a raw '<' in any attribute value of any element, whatever the schema says. parsed is
// the buffer the document was parsed from, which value pointers point into; original is the text
// before parsing, read at the same offsets.
std::vector<Finding> lintAttributeText(const pugi::xml_document& document, const std::string& parsed,
                                       const std::string& original) {
    std::vector<Finding> findings;
    // Iterative walk over every element.
    std::vector<pugi::xml_node> pending = {document.document_element()};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (!node) continue;
        for (pugi::xml_attribute attribute : node.attributes()) {
            const char* value = attribute.value();
            // A value outside parsed has no offset to look up in original.
            if (value < parsed.data() || value >= parsed.data() + parsed.size()) continue;
            // The value starts where it started in the original text, right
            // after its quote; the original runs on to the matching quote.
            const size_t start = static_cast<size_t>(value - parsed.data());
            // Guards original[start - 1] and offsets past the end of original.
            if (start == 0 || start > original.size()) continue;
            const char quote = original[start - 1];
            if (quote != '"' && quote != '\'') continue;
            const size_t end = original.find(quote, start);
            const size_t raw = original.find('<', start);
            // In label="a<b" the '<' comes before the closing quote, so the error sits at its
            // offset. With no closing quote, any later '<' counts.
            if (raw != std::string::npos && (end == std::string::npos || raw < end)) {
                findings.push_back({FindingSeverity::Error, static_cast<std::ptrdiff_t>(raw),
                                    "raw '<' in attribute '" + std::string(attribute.name()) + "' of <" + node.name() +
                                        ">: write &lt;"});
            }
        }
        // Children are pushed in order and popped last first, so sibling findings come out in
        // reverse, unlike lintSchema's.
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element) pending.push_back(child);
        }
    }
    return findings;
}
