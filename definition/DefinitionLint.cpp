// The author's checks of a definition: references, duplicates, framework
// names, numbers and counts. Every lookup goes through a hashed set built in
// one pass, so a definition with a hundred thousand parameters is checked in
// linear time.

#include "definition/DefinitionLint.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "definition/AudioSlotLimit.h"
#include "definition/ExecutionLimits.h"
#include "definition/NumberText.h"

namespace {

// The prefix that turns a count into a reference to a parameter, as in "param:passes"; the
// parameter's name is whatever follows it.
const char* const kParamPrefix = "param:";
// Suggestions compare a name with every candidate: only the first few
// unknown names of a definition get one, so a broken file stays linear.
constexpr int kMaxSuggestions = 32;

// rfind from position 0 can match only at the very start, so this is one comparison, not a search.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Only space, tab, newline and carriage return count as blanks; a number followed by anything else
// is not whole.
bool onlyBlanks(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    return *text == '\0';
}

// A whole decimal integer (blanks around it allowed) within [low, high].
bool wholeNumberIn(const std::string& text, long long low, long long high, long long* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // errno is cleared first because strtoll sets it only on overflow; a stale ERANGE would
    // otherwise reject a valid number.
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    // Examples: " 3 " gives 3; "3.5" stops at '.', which is not a blank, and fails; "" leaves end
    // at begin and fails; a value past long long sets ERANGE and fails.
    if (end == begin || !onlyBlanks(end) || errno == ERANGE || number < low || number > high) return false;
    *value = number;
    return true;
}

// The comparison goes through std::string's operator==, so the const char* candidates are compared
// as text, not as pointers.
bool isOneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* candidate : allowed) {
        if (value == candidate) return true;
    }
    return false;
}

// Every comma starts a new item and no item is trimmed: "1,2," gives "1", "2" and an empty item,
// and empty text gives one empty item.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// A name set that also keeps first-seen order. The hash set answers add and has in constant time,
// and the vector feeds suggestions in document order.
struct NameSet {
    std::unordered_set<std::string> names;
    std::vector<std::string> ordered;
    bool add(const std::string& name) {
        // A duplicate leaves both members unchanged and returns false; callers report that as a
        // duplicate.
        if (!names.insert(name).second) return false;
        ordered.push_back(name);
        return true;
    }
    bool has(const std::string& name) const { return names.count(name) != 0; }
};

// The handle types drawn as overlays; checkOverlays warns when the same names appear nested inside
// another overlay.
bool isOverlayType(const char* name) {
    return isOneOf(name, {"point", "radius", "scale2d", "vslider", "vector", "ellipse", "line", "qualifier"});
}

// Runs the rule checks of one definition over the parsed document and gathers findings in the
// order the checks run. The document, its text and the options are held by reference and must
// outlive the Linter.
class Linter {
  public:
    // effect is the document element; it is null for an empty document, and run then reports
    // nothing.
    Linter(const pugi::xml_document& document, const std::string& text, const LintOptions& options)
        : text(text), options(options), effect(document.document_element()) {}

    std::vector<Finding> run() {
        if (!effect) return findings;
        // Must run first: the later checks look up parameters, processes and device buffers in the
        // sets it fills.
        collectNames();
        checkEffect();
        checkInputs();
        checkResources();
        checkParameters();
        checkLayout();
        checkPipelines();
        checkConditions();
        checkAccumulationBuffers();
        checkDeviceBuffers();
        checkAudioTargets();
        checkOverlays();
        return findings;
    }

  private:
    // Findings keep insertion order here; lintDefinition sorts them by offset afterwards.
    void add(FindingSeverity severity, std::ptrdiff_t offset, const std::string& message) {
        findings.push_back(Finding{severity, offset, message});
    }
    void error(const pugi::xml_node& node, const std::string& message) {
        add(FindingSeverity::Error, node.offset_debug(), message);
    }
    void warning(const pugi::xml_node& node, const std::string& message) {
        add(FindingSeverity::Warning, node.offset_debug(), message);
    }
    // The attribute forms place the finding through attributeOffset with the document text, rather
    // than at the element's own offset.
    void error(const pugi::xml_attribute& attribute, const pugi::xml_node& node, const std::string& message) {
        add(FindingSeverity::Error, attributeOffset(attribute, node, text), message);
    }
    void warning(const pugi::xml_attribute& attribute, const pugi::xml_node& node, const std::string& message) {
        add(FindingSeverity::Warning, attributeOffset(attribute, node, text), message);
    }

    std::string suggest(const std::string& name, const std::vector<std::string>& candidates, const char* quote) {
        // The counter grows even when no close name is found, so no more than kMaxSuggestions
        // names are ever compared with the candidates.
        if (suggestions >= kMaxSuggestions) return std::string();
        ++suggestions;
        const std::string best = closestName(name, candidates);
        // The hint is appended straight to the message, so when closestName finds nothing the
        // message ends without one.
        return best.empty() ? std::string() : "; did you mean " + std::string(quote) + best + quote + "?";
    }

    // A reference to a parameter: an error naming it when there is none.
    bool requireParameter(const pugi::xml_attribute& attribute, const pugi::xml_node& node, const std::string& name,
                          const std::string& what) {
        // The lookup uses the set collectNames filled, so a reference finds a parameter declared
        // anywhere in the file, before or after it.
        if (parameters.has(name)) return true;
        error(attribute, node,
              what + " refers to parameter '" + name + "', which is not defined" +
                  suggest(name, parameters.ordered, "'"));
        return false;
    }

    pugi::xml_node section(const char* name) const { return effect.child(name); }

    // The process form of the pipeline, wherever the file put it.
    pugi::xml_node processSection() const {
        // Embedded definitions read <pipeline> as it stands. Standalone ones use <pipelines>, or
        // else <pipeline> when it holds processes and no steps.
        if (options.embedded) return section("pipeline");
        if (pugi::xml_node node = section("pipelines")) return node;
        pugi::xml_node node = section("pipeline");
        // A <pipeline> with any <step> is the step form and yields a null node, so its processes
        // are not checked as processes.
        return node.child("process") && !node.child("step") ? node : pugi::xml_node();
    }

    void collectNames() {
        for (pugi::xml_node node : section("parameters").children("parameter")) {
            const std::string name = node.attribute("name").as_string();
            // emplace keeps the first entry for a repeated name, so a duplicate parameter's type
            // and max come from its first declaration.
            parameterTypes.emplace(name, node.attribute("type").as_string());
            parameters.add(name);
            // A missing max reads as "1", the same default that checkParameters assumes.
            const std::string maximum = node.attribute("max").as_string("1");
            // Stored for checkCount, which compares it with MAX_EXECUTION_COUNT. The text is kept
            // beside it so the warning can quote the author's own spelling.
            parameterMaxima.emplace(name, parseDoubleC(maximum.c_str(), nullptr));
            parameterMaximumText.emplace(name, maximum);
        }
        for (pugi::xml_node node : processSection().children("process")) {
            // A process without a name is registered as "unnamed_process", the same default that
            // checkPipelines uses.
            processes.add(node.attribute("name").as_string("unnamed_process"));
        }
        for (pugi::xml_node node : section("device_buffers").children("buffer")) {
            deviceBuffers.add(node.attribute("name").as_string());
        }
    }

    void checkEffect() {
        // A missing attribute reads as "none", so only a written value outside the four names
        // draws a warning.
        const std::string level = effect.attribute("debug_level").as_string("none");
        if (!isOneOf(level, {"none", "error", "info", "debug"})) {
            warning(effect.attribute("debug_level"), effect,
                    "debug_level '" + level + "' is not one of none, error, info, debug");
        }
        if (pugi::xml_node context = effect.child("context")) {
            const std::string text = context.text().get();
            if (!isOneOf(text, {"filter", "transition"})) {
                // Only a present <context> is checked. Its whole text must match, so " filter"
                // with a leading blank draws a warning.
                warning(context, "context '" + text + "' is not filter or transition; it reads as filter");
            }
        }
    }

    void checkInputs() {
        NameSet seen;
        for (pugi::xml_node node : section("inputs").children("source")) {
            const std::string name = node.attribute("name").as_string();
            // Inputs without a name are never counted as duplicates.
            if (!name.empty() && !seen.add(name)) {
                error(node, "duplicate input '" + name + "': the host gets one clip of that name");
            }
            if (pugi::xml_attribute mode = node.attribute("noinput")) {
                // Each attribute is checked only when present, so an absent one takes the reader's
                // default without a warning.
                if (!isOneOf(mode.as_string(), {"error", "black", "white", "transparent"})) {
                    warning(mode, node,
                            "noinput '" + std::string(mode.as_string()) + "' of input '" + name +
                                "' is not one of error, black, white, transparent");
                }
            }
            if (pugi::xml_attribute border = node.attribute("border_mode")) {
                if (!isOneOf(border.as_string(), {"clamp", "repeat", "mirror", "black"})) {
                    warning(border, node,
                            "border_mode '" + std::string(border.as_string()) + "' of input '" + name +
                                "' is not one of clamp, repeat, mirror, black");
                }
            }
            if (pugi::xml_attribute route = node.attribute("route")) {
                if (!isOneOf(route.as_string(), {"r", "g", "b", "luminance", "rgb", "none"})) {
                    warning(route, node,
                            "route '" + std::string(route.as_string()) + "' of input '" + name +
                                "' is not one of r, g, b, luminance, rgb, none");
                }
            }
        }
    }

    void checkResources() {
        NameSet seen;
        for (pugi::xml_node node : section("resources").children("texture")) {
            const std::string name = node.attribute("name").as_string();
            if (!name.empty() && !seen.add(name)) warning(node, "duplicate resource '" + name + "'");
            // Absent sampler and wrap default to accepted values, so only written ones can draw a
            // warning.
            const std::string sampler = node.attribute("sampler").as_string("linear");
            if (!isOneOf(sampler, {"linear", "nearest"})) {
                warning(node.attribute("sampler"), node,
                        "sampler '" + sampler + "' of resource '" + name + "' is not linear or nearest");
            }
            const std::string wrap = node.attribute("wrap").as_string("mirror");
            if (!isOneOf(wrap, {"clamp", "repeat", "mirror"})) {
                warning(node.attribute("wrap"), node,
                        "wrap '" + wrap + "' of resource '" + name + "' is not clamp, repeat or mirror");
            }
            // Receives the parsed value; a failed parse leaves it at 4.
            long long channels = 4;
            if (pugi::xml_attribute attribute = node.attribute("channels")) {
                // wholeNumberIn rejects "4.0" and "0" and accepts " 2 ".
                if (!wholeNumberIn(attribute.as_string(), 1, 4, &channels)) {
                    warning(attribute, node,
                            "channels '" + std::string(attribute.as_string()) + "' of resource '" + name +
                                "' is not 1 to 4");
                }
            }
        }
    }

    // A number attribute: an error when it is not finite, a warning when it
    // does not read as a number at all (the reader takes 0 then).
    bool checkNumber(const pugi::xml_node& node, const char* attributeName, const std::string& owner,
                     double* value = nullptr) {
        pugi::xml_attribute attribute = node.attribute(attributeName);
        // A missing attribute is not a finding: the result is false and *value is untouched, so
        // the caller's default stands.
        if (!attribute) return false;
        return checkNumberText(attribute, node, attribute.as_string(), attributeName, owner, value);
    }

    bool checkNumberText(const pugi::xml_attribute& attribute, const pugi::xml_node& node, const std::string& item,
                         const char* attributeName, const std::string& owner, double* value) {
        const char* end = nullptr;
        const double number = parseDoubleC(item.c_str(), &end);
        // If end is still at the start, no number was read at all; this is only a warning because
        // the reader then takes 0.
        if (end == item.c_str()) {
            warning(attribute, node, std::string(attributeName) + " '" + item + "' of " + owner + " is not a number");
            return false;
        }
        // The reader takes the number the text starts with: "6x4" reads as 6.
        if (!onlyBlanks(end)) {
            // The message quotes the prefix that was read: for "6x4" it ends with "it reads as 6".
            error(attribute, node,
                  std::string(attributeName) + " '" + item + "' of " + owner + " is not a number; it reads as " +
                      std::string(item.c_str(), static_cast<size_t>(end - item.c_str())));
            return false;
        }
        // A reading of infinity or NaN is an error even though the whole text was read.
        if (!std::isfinite(number)) {
            error(attribute, node, std::string(attributeName) + " '" + item + "' of " + owner + " is not finite");
            return false;
        }
        // value is written only on full success, so the callers' defaults survive any failure.
        if (value != nullptr) *value = number;
        return true;
    }

    void checkParameters() {
        static const std::vector<std::string> kTypes = {"double",   "float",      "int",       "bool",   "string",
                                                        "filepath", "pushbutton", "curve",     "choice", "color",
                                                        "vec2",     "vec3",       "color_rgba"};
        NameSet seen;
        for (pugi::xml_node node : section("parameters").children("parameter")) {
            const std::string name = node.attribute("name").as_string();
            const std::string type = node.attribute("type").as_string();
            const std::string owner = "parameter '" + name + "'";
            // Unnamed parameters are skipped entirely, including their type and number checks.
            if (name.empty()) continue;
            if (!seen.add(name)) {
                // Only the second and later declarations of a name are reported; the first stays
                // the one collectNames recorded.
                error(node.attribute("name"), node,
                      "duplicate parameter '" + name + "': the host gets one parameter of that name");
            }
            if (isFrameworkControlName(name)) {
                error(node.attribute("name"), node,
                      "parameter '" + name + "' takes the name of a framework control; choose another name");
            }
            // A linear search, but over thirteen names, so its cost per parameter stays constant.
            if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) {
                warning(node.attribute("type"), node,
                        "type '" + type + "' of " + owner + " is not a known type" + suggest(type, kTypes, "'"));
            }
            if (isOneOf(type, {"double", "float", "int"})) {
                // These defaults hold when an attribute is absent or not a valid number: min 0,
                // max 1, default 0.
                double low = 0, high = 1, initial = 0;
                checkNumber(node, "min", owner, &low);
                checkNumber(node, "max", owner, &high);
                checkNumber(node, "default", owner, &initial);
                checkNumber(node, "displayMin", owner);
                checkNumber(node, "displayMax", owner);
                checkNumber(node, "inc", owner);
                // Example: min="5" with no max gives low 5 above high 1, and the warning reads
                // "min 5 above max 1". Only one of the two range warnings is ever given.
                if (low > high) {
                    warning(node, owner + " has min " + node.attribute("min").as_string("0") + " above max " +
                                      node.attribute("max").as_string("1"));
                } else if (initial < low || initial > high) {
                    warning(node, owner + " has its default outside min to max");
                }
            } else if (type == "choice") {
                double initial = 0;
                checkNumber(node, "default", owner, &initial);
                NameSet values;
                size_t count = 0;
                for (pugi::xml_node option : node.children("option")) {
                    ++count;
                    const std::string value = option.attribute("value").as_string();
                    // Empty option values are not checked for duplicates, but they still count as
                    // options.
                    if (!value.empty() && !values.add(value)) {
                        warning(option, "duplicate option '" + value + "' in " + owner);
                    }
                }
                // Example with three options: default 2 passes, while 3 is past the end, -1 is
                // below zero and 1.5 is not whole, so each draws the warning. With no options,
                // every default fails.
                if (initial < 0 || initial >= static_cast<double>(count) || initial != std::floor(initial)) {
                    warning(node, owner + " has default " + node.attribute("default").as_string("0") +
                                      ", which is not the index of one of its " + std::to_string(count) + " options");
                }
            } else if (isOneOf(type, {"color", "vec2", "vec3", "color_rgba"})) {
                // Other types, such as string or bool, get no number checks.
                checkComponents(node, owner);
            }
        }
    }

    // A <parameter> reference of the layout: it must name a parameter.
    void checkLayoutReference(const pugi::xml_node& reference, const std::string& owner) {
        const std::string name = reference.text().get();
        // Empty references are ignored, as are names declared anywhere in <parameters>.
        if (name.empty() || parameters.has(name)) return;
        error(reference, owner + " refers to parameter '" + name + "', which is not defined" +
                             suggest(name, parameters.ordered, "'"));
    }

    // Groups and pages become host parameters too ("_grp_" + a group's
    // name, a page under its own name): their names must be free.
    void checkLayout() {
        // References may sit directly in <ui>, in a group, or in a group's columns; all three
        // places are checked.
        for (pugi::xml_node reference : section("ui").children("parameter")) {
            checkLayoutReference(reference, "<ui>");
        }
        for (pugi::xml_node group : section("ui").children("group")) {
            const std::string owner = "group '" + std::string(group.attribute("name").as_string()) + "'";
            for (pugi::xml_node column : group.children("column")) {
                for (pugi::xml_node reference : column.children("parameter")) {
                    checkLayoutReference(reference, owner + " (column '" + column.attribute("name").as_string() + "')");
                }
            }
            for (pugi::xml_node reference : group.children("parameter")) checkLayoutReference(reference, owner);
        }
        NameSet groups;
        for (pugi::xml_node group : section("ui").children("group")) {
            const std::string name = group.attribute("name").as_string();
            if (name.empty()) continue;
            if (!groups.add(name)) {
                error(group.attribute("name"), group,
                      "duplicate group '" + name + "': the host gets one group of that name");
            }
            // The framework's own group name is reserved even when it is used only once.
            if (name == "aux_routing") {
                error(group.attribute("name"), group,
                      "group '" + name + "' takes the name of a framework group; choose another name");
            }
        }
        NameSet pages;
        for (pugi::xml_node page : section("pages").children("page")) {
            const std::string name = page.attribute("name").as_string();
            if (name.empty()) continue;
            // The else-if chain reports at most one problem per page: a duplicate first, then a
            // clash with a parameter, then a framework name.
            if (!pages.add(name)) {
                error(page.attribute("name"), page,
                      "duplicate page '" + name + "': the host gets one page of that name");
            } else if (parameters.has(name)) {
                error(page.attribute("name"), page, "page '" + name + "' has the name of parameter '" + name + "'");
            } else if (isFrameworkControlName(name)) {
                error(page.attribute("name"), page,
                      "page '" + name + "' takes the name of a framework page or control; choose another name");
            }
        }
    }

    void checkComponents(const pugi::xml_node& node, const std::string& owner) {
        // When there is any <component> child, the attributes of each component are checked and
        // the parent's comma lists are ignored.
        if (node.child("component")) {
            NameSet names;
            for (pugi::xml_node component : node.children("component")) {
                const std::string name = component.attribute("name").as_string();
                if (!name.empty() && !names.add(name)) {
                    warning(component, "duplicate component '" + name + "' in " + owner);
                }
                const std::string where = "component '" + name + "' of " + owner;
                // Component numbers are checked for form only; their values are not compared with
                // each other.
                for (const char* attribute : {"default", "min", "max", "inc"}) checkNumber(component, attribute, where);
            }
            return;
        }
        for (const char* attributeName : {"default", "min", "max", "inc"}) {
            pugi::xml_attribute attribute = node.attribute(attributeName);
            if (!attribute) continue;
            // Each comma-separated item is checked on its own: "0.5,,1" yields an empty middle
            // item, which is checked like any other.
            for (const std::string& item : splitCommas(attribute.as_string())) {
                checkNumberText(attribute, node, item, attributeName, owner, nullptr);
            }
        }
    }

    // A repetition count: "param:NAME" (when allowed) or a decimal count.
    // Returns the count when it is a literal one, else -1.
    long long checkCount(const pugi::xml_node& node, const char* attributeName, const std::string& owner,
                         bool allowParameter) {
        pugi::xml_attribute attribute = node.attribute(attributeName);
        // A missing count means one run.
        if (!attribute) return 1;
        const std::string value = attribute.as_string();
        // The param: form takes the count from a parameter, so no literal count is known and the
        // result is -1.
        if (allowParameter && startsWith(value, kParamPrefix)) {
            const std::string name = value.substr(std::strlen(kParamPrefix));
            if (requireParameter(attribute, node, name, "executions of " + owner)) {
                // requireParameter has just confirmed the name, so operator[] finds the entry
                // collectNames made rather than inserting an empty type.
                const std::string& type = parameterTypes[name];
                if (!isOneOf(type, {"int", "double", "float", "choice"})) {
                    warning(attribute, node,
                            "executions of " + owner + " read parameter '" + name + "' of type '" + type +
                                "', which has no count");
                } else if (type != "choice" && parameterMaxima.count(name) != 0 &&
                           parameterMaxima[name] > MAX_EXECUTION_COUNT) {
                    // Reached for numeric types whose recorded max is above the cap; choice
                    // parameters never reach this warning.
                    warning(attribute, node,
                            "executions of " + owner + " read parameter '" + name + "', whose max " +
                                parameterMaximumText[name] + " is above the cap of " +
                                std::to_string(MAX_EXECUTION_COUNT) + ": values above it run " +
                                std::to_string(MAX_EXECUTION_COUNT) + " times; set max=\"" +
                                std::to_string(MAX_EXECUTION_COUNT) + "\" or less");
                }
            }
            return -1;
        }
        // Literal counts: strtoll accepts leading blanks and a sign but nothing after the digits,
        // so "3 " and "3x" are errors.
        const char* begin = value.c_str();
        char* end = nullptr;
        errno = 0;
        const long long count = std::strtoll(begin, &end, 10);
        if (value.empty() || end == begin || *end != '\0') {
            error(attribute, node,
                  "executions '" + value + "' of " + owner + " is not a whole number" +
                      (allowParameter ? std::string(" or param:NAME") : std::string()));
            return -1;
        }
        // Overflow and values above the cap both return the cap, so a frame total built from them
        // is still checked.
        if (errno == ERANGE || count > MAX_EXECUTION_COUNT) {
            error(attribute, node,
                  "executions " + value + " of " + owner + " is above the maximum of " +
                      std::to_string(MAX_EXECUTION_COUNT));
            return MAX_EXECUTION_COUNT;
        }
        // Zero or negative counts: a pipeline or process count runs once and the result is 1,
        // while a kernel or step count never runs and the result is 0.
        if (count < 1) {
            warning(attribute, node,
                    "executions " + value + " of " + owner + (allowParameter ? " runs once" : " never runs"));
            return allowParameter ? 1 : 0;
        }
        return count;
    }

    void checkKernel(const pugi::xml_node& kernel, const std::string& processName, long long* passes) {
        const std::string file = kernel.attribute("file").as_string();
        const std::string owner = "kernel '" + file + "' in process '" + processName + "'";
        // Kernel counts cannot name a parameter.
        const long long count = checkCount(kernel, "executions", owner, false);
        const bool cuda = std::strcmp(kernel.name(), "cuda") == 0;
        // Only CUDA kernels add to the pass total. A count of -1, from this kernel or an earlier
        // one, makes the total unknown for the rest of the process.
        if (cuda) *passes = count < 0 || *passes < 0 ? -1 : *passes + count;
        if (file.empty()) {
            error(kernel,
                  "<" + std::string(kernel.name()) + "> in process '" + processName + "' has no file attribute");
        } else if (cuda && options.checkKernelFiles) {
            // Only the base name after the last '/' is compared with the files beside the
            // definition, so "kernels/blur.cu" looks for "blur.cu".
            const std::string base =
                file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
            if (std::find(options.kernelFiles.begin(), options.kernelFiles.end(), base) == options.kernelFiles.end()) {
                error(kernel.attribute("file"), kernel,
                      "kernel file '" + file + "' does not exist beside the definition" +
                          suggest(base, unusedKernelFiles(), "'"));
            }
        }
        // An absent dispatch reads as image and passes.
        const std::string dispatch = kernel.attribute("dispatch").as_string("image");
        if (!isOneOf(dispatch, {"image", "count"})) {
            error(kernel.attribute("dispatch"), kernel,
                  "dispatch '" + dispatch + "' of " + owner + " is not image or count");
        }
        if (pugi::xml_attribute buffer = kernel.attribute("buffer")) {
            const std::string name = buffer.as_string();
            // Empty buffer names are not looked up.
            if (!name.empty() && !deviceBuffers.has(name)) {
                error(buffer, kernel,
                      owner + " refers to device buffer '" + name + "', which is not defined" +
                          suggest(name, deviceBuffers.ordered, "'"));
            }
        }
    }

    // The kernel sources (.cu) among the kernel files that no kernel of the
    // definition names: what a misspelt file name may have meant. Worked out
    // once.
    const std::vector<std::string>& unusedKernelFiles() {
        // The list is worked out the first time it is needed and cached for every later call.
        if (unusedKernelFilesKnown) return unusedKernelFileList;
        unusedKernelFilesKnown = true;
        std::unordered_set<std::string> used;
        for (pugi::xml_node process : processSection().children("process")) {
            for (pugi::xml_node kernel : process.children()) {
                const std::string file = kernel.attribute("file").as_string();
                // Every child of every process is read with the same base-name rule as
                // checkKernel, so both sides compare like with like.
                used.insert(file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1));
            }
        }
        for (const std::string& file : options.kernelFiles) {
            // The size test excludes a file named only ".cu".
            const bool source = file.size() > 3 && file.compare(file.size() - 3, 3, ".cu") == 0;
            if (source && used.count(file) == 0) unusedKernelFileList.push_back(file);
        }
        return unusedKernelFileList;
    }

    void checkPipelines() {
        pugi::xml_node pipeline = processSection();
        if (!pipeline) return;
        // The pipeline's own count multiplies the total of all the processes below it.
        const long long effectCount = checkCount(pipeline, "executions", "the effect", true);
        long long framePasses = 0;
        NameSet names;
        for (pugi::xml_node process : pipeline.children("process")) {
            const std::string name = process.attribute("name").as_string("unnamed_process");
            // A duplicate is only a warning here, and NameSet keeps the first one.
            if (!names.add(name)) {
                warning(process, "duplicate process '" + name + "': accumulation buffers name processes");
            }
            const long long processCount = checkCount(process, "executions", "process '" + name + "'", true);
            long long kernelPasses = 0;
            for (pugi::xml_node kernel : process.children()) {
                if (kernel.type() != pugi::node_element) continue;
                // Children other than cuda, opencl and metal elements are skipped without comment.
                if (!isOneOf(kernel.name(), {"cuda", "opencl", "metal"})) continue;
                checkKernel(kernel, name, &kernelPasses);
            }
            // Once any process total is unknown, framePasses stays -1 and the frame cap is not
            // checked.
            if (processCount < 0 || kernelPasses < 0 || framePasses < 0) {
                framePasses = -1;
            } else {
                // Example: a process with executions 3 and two CUDA kernels with executions 1 and
                // 4 adds 3 × 5 = 15.
                framePasses += processCount * kernelPasses;
            }
        }
        // Example: an effect count of 2 and a frame total of 15 give 30 passes, which are compared
        // with MAX_FRAME_PASSES. An unknown count on either side skips the check.
        if (effectCount > 0 && framePasses > 0 && effectCount * framePasses > MAX_FRAME_PASSES) {
            error(pipeline, "one frame runs " + std::to_string(effectCount * framePasses) +
                                " kernel passes, above the maximum of " + std::to_string(MAX_FRAME_PASSES));
        }
        if (!options.embedded) {
            // Step counts are checked only for form and range; they do not enter the pass total.
            for (pugi::xml_node step : section("pipeline").children("step")) {
                checkCount(step, "executions", "step '" + std::string(step.attribute("name").as_string()) + "'", false);
            }
        }
    }

    void checkConditions() {
        static const std::vector<std::string> kOperators = {"equal",     "notEqual",    "lessThan",
                                                            "lessEqual", "greaterThan", "greaterEqual"};
        for (pugi::xml_node condition : section("identity_conditions").children("condition")) {
            pugi::xml_node parameter = condition.child("parameter");
            if (!parameter) continue;
            const std::string name = parameter.attribute("name").as_string();
            const std::string op = parameter.attribute("operator").as_string();
            // An absent or empty operator is not checked here.
            if (!op.empty() && std::find(kOperators.begin(), kOperators.end(), op) == kOperators.end()) {
                error(parameter.attribute("operator"), parameter,
                      "operator '" + op + "' of the condition on '" + name + "' is not one of equal, notEqual, " +
                          "lessThan, lessEqual, greaterThan, greaterEqual" + suggest(op, kOperators, "'"));
            }
            if (!name.empty()) requireParameter(parameter.attribute("name"), parameter, name, "a condition");
            // The value is checked for number form whether or not the name resolved.
            checkNumber(parameter, "value", "the condition on '" + name + "'");
        }
    }

    void checkAccumulationBuffers() {
        for (pugi::xml_node buffer : section("accumulation_buffers").children("buffer")) {
            const std::string name = buffer.attribute("name").as_string();
            const std::string owner = "accumulation buffer '" + name + "'";
            if (pugi::xml_attribute strobe = buffer.attribute("strobe_param")) {
                // An empty strobe_param means no strobe and is not looked up.
                if (*strobe.as_string() != '\0') requireParameter(strobe, buffer, strobe.as_string(), owner);
            }
            if (pugi::xml_attribute source = buffer.attribute("source_process")) {
                const std::string process = source.as_string();
                // Compared with the names collectNames registered, which include "unnamed_process"
                // for processes without a name.
                if (!process.empty() && !processes.has(process)) {
                    error(source, buffer,
                          owner + " refers to process '" + process + "', which is not defined" +
                              suggest(process, processes.ordered, "'"));
                }
            }
        }
    }

    void checkDeviceBuffers() {
        for (pugi::xml_node buffer : section("device_buffers").children("buffer")) {
            pugi::xml_attribute count = buffer.attribute("count");
            const std::string text = count.as_string();
            const std::string owner = "device buffer '" + std::string(buffer.attribute("name").as_string()) + "'";
            // A missing count, an empty one and "image" are all accepted without further checks.
            if (text.empty() || text == "image") continue;
            if (startsWith(text, kParamPrefix)) {
                requireParameter(count, buffer, text.substr(std::strlen(kParamPrefix)), "count of " + owner);
                continue;
            }
            char* end = nullptr;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            // strtoll accepts leading blanks and a sign; anything after the digits, or a value
            // below 1, is an error.
            if (end == text.c_str() || *end != '\0' || value < 1) {
                error(count, buffer,
                      "count '" + text + "' of " + owner + " is not a positive number, image or param:NAME");
            }
        }
    }

    void checkAudioTargets() {
        pugi::xml_node audio = section("audio_reactive");
        if (pugi::xml_attribute slots = audio.attribute("slots")) {
            long long count = 0;
            // The range is checked before the value is used; a bad value ends the audio checks
            // with this one error.
            if (!wholeNumberIn(slots.as_string(), 0, MAX_AUDIO_SLOTS, &count)) {
                error(slots, audio,
                      "slots '" + std::string(slots.as_string()) +
                          "' of <audio_reactive> is not a whole number from 0 "
                          "to " +
                          std::to_string(MAX_AUDIO_SLOTS));
                return;
            }
        }
        // Targets matter only with at least one slot; a missing slots attribute reads as 0 and
        // skips them.
        if (audio.attribute("slots").as_int(0) < 1) return;
        for (pugi::xml_node target : audio.children("target")) {
            const std::string name = target.attribute("name").as_string();
            // An unknown target is only a warning, because the reader skips it.
            if (!name.empty() && !parameters.has(name)) {
                warning(target.attribute("name"), target,
                        "audio target '" + name + "' is not a parameter and is skipped" +
                            suggest(name, parameters.ordered, "'"));
            }
        }
    }

    void checkOverlays() {
        // An explicit stack instead of recursion, so deeply nested overlays cannot exhaust the
        // call stack. Nodes are visited depth first, last child first.
        std::vector<pugi::xml_node> pending;
        for (pugi::xml_node node : section("overlays").children()) {
            if (node.type() == pugi::node_element) pending.push_back(node);
        }
        while (!pending.empty()) {
            pugi::xml_node overlay = pending.back();
            pending.pop_back();
            const std::string owner = "<" + std::string(overlay.name()) + "> overlay";
            for (const char* reference : {"param", "center", "direction", "magnitude", "angle"}) {
                pugi::xml_attribute attribute = overlay.attribute(reference);
                // Empty references are skipped, like absent ones.
                if (attribute && *attribute.as_string() != '\0') {
                    requireParameter(attribute, overlay, attribute.as_string(),
                                     std::string(reference) + " of the " + owner);
                }
            }
            checkNumber(overlay, "fixed_x", owner);
            checkNumber(overlay, "fixed_magnitude", owner);
            // Only handles whose parent is <overlays> itself are drawn, so only they must have a
            // param or center.
            const bool topLevel = overlay.parent() == section("overlays");
            if (topLevel && isOverlayType(overlay.name()) && !*overlay.attribute("param").as_string() &&
                !*overlay.attribute("center").as_string()) {
                warning(overlay, owner + " has neither param nor center and is not drawn");
            }
            for (pugi::xml_node child : overlay.children()) {
                if (child.type() != pugi::node_element) continue;
                if (isOverlayType(child.name())) {
                    warning(child, "<" + std::string(child.name()) + "> inside " + owner +
                                       " is not drawn: only the handles directly in <overlays> are; move it out");
                }
                // Every element child is pushed, drawn or not, so references further down are
                // still checked.
                pending.push_back(child);
            }
        }
    }

    // References, not copies: the Linter must not outlive the caller's text and options.
    const std::string& text;
    const LintOptions& options;
    pugi::xml_node effect;
    std::vector<Finding> findings;
    NameSet parameters;
    // Maps each name to the type text of its first declaration, for checkCount.
    std::unordered_map<std::string, std::string> parameterTypes;
    bool unusedKernelFilesKnown = false;
    std::vector<std::string> unusedKernelFileList;
    std::unordered_map<std::string, double> parameterMaxima;
    std::unordered_map<std::string, std::string> parameterMaximumText;
    NameSet processes;
    NameSet deviceBuffers;
    // Counts the calls to suggest, capped at kMaxSuggestions.
    int suggestions = 0;
};

}  // namespace

std::vector<Finding> lintDefinition(const pugi::xml_document& document, const std::string& text,
                                    const LintOptions& options) {
    // Schema findings come first and rule findings after them. stable_sort keeps that order among
    // equal offsets, and findings with offset -1 sort before all others.
    std::vector<Finding> findings = lintSchema(document, text);
    std::vector<Finding> rules = Linter(document, text, options).run();
    findings.insert(findings.end(), rules.begin(), rules.end());
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return findings;
}

// Besides the fixed names, any name starting with '_' or 'audio_' is reserved: '_gain' and
// 'audio_level' count, while 'Audio2' does not.
bool isFrameworkControlName(const std::string& name) {
    // The set is built once, on the first call.
    static const std::unordered_set<std::string> kNames = {
        "Transition",      "presetsHelp",   "factoryPresets", "myPresets",      "factory_preset_list",
        "preset_list",     "delete_preset", "preset_name",    "save_preset",    "refresh_presets",
        "tutorialsButton", "getHelp",       "Global Blend",   "blendHelpGroup", "Blend",
        "show_overlays",   "flush_cache",   "Settings",       "Audio"};
    // Hidden framework parameters start with an underscore, the audio
    // controls with "audio_".
    return kNames.count(name) != 0 || startsWith(name, "_") || startsWith(name, "audio_");
}

LineIndex::LineIndex(const std::string& text) {
    lineStarts.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lineStarts.push_back(i + 1);
    }
}

TextPosition LineIndex::at(std::ptrdiff_t offset) const {
    // A negative offset, meaning an unknown position, gives the default TextPosition.
    if (offset < 0) return TextPosition{};
    // An offset beyond the text maps to the last line, with a column past its end.
    const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), static_cast<size_t>(offset));
    const size_t line = static_cast<size_t>(next - lineStarts.begin());
    return TextPosition{line, static_cast<size_t>(offset) - lineStarts[line - 1] + 1};
}
