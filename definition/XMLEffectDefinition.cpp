// Construction, the two parse entry points and the static conversions.
// The section readers are in XMLEffectDefinitionSections.cpp, page synthesis
// and the queries in XMLEffectDefinitionQueries.cpp.

#include "definition/XMLEffectDefinition.h"

#include <sys/stat.h>

#include <pugixml.hpp>

#include "definition/DefinitionError.h"
#include "core/Logger.h"

namespace {

// A failure of the document as a whole; its text is logged as it stands.
// Failures inside a section are logged behind kEmbeddedFailurePrefix.
struct DocumentError : DefinitionError {
    using DefinitionError::DefinitionError;
};

// Placed before section failures and generic exceptions in the embedded path. DocumentError texts
// already carry it where needed, so it is never doubled.
const char* const kEmbeddedFailurePrefix = "Failed to parse embedded XML: ";

// Text the JSON writer, the host and the log can carry: the whole document
// must be UTF-8.
void requireUtf8(const pugi::xml_document& document) {
    // A non-negative offset marks the first bad byte. The error names the enclosing element and
    // keeps that offset.
    const InvalidText bad = findInvalidUtf8(document);
    if (bad.offset >= 0) throw DefinitionError("Invalid UTF-8 text in <" + bad.element + ">", bad.offset);
}

// A <pipeline> of <process> elements (and no steps of the older form).
bool isProcessForm(const pugi::xml_node& pipeline) { return pipeline.child("process") && !pipeline.child("step"); }

// The reason a path cannot be a definition file, or empty. pugixml would
// treat a directory as a file of absurd size.
std::string unreadableFileReason(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string();  // pugixml names the reason
    // Only regular files pass; a directory, device or pipe is refused before pugixml opens it.
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return std::string();
}

}  // namespace

// Leaves every section empty until parseFromEmbeddedXML fills them.
XMLEffectDefinition::XMLEffectDefinition() {
    Logger::getInstance().logMessage(LOG_INFO, "XMLEffectDefinition default constructor (for embedded XML)");
}

// Parses the file during construction. A failure is logged and rethrown, so no half-read object is
// ever returned.
XMLEffectDefinition::XMLEffectDefinition(const std::string& path) {
    Logger& log = Logger::getInstance();
    log.logMessage(LOG_INFO, "XMLEffectDefinition constructor called with file: %s", path.c_str());
    try {
        parseXML(path);
        log.logMessage(LOG_INFO, "XMLEffectDefinition parseXML completed successfully");
        log.logMessage(LOG_INFO, "Debug level from XML: %s", debugLevel.c_str());
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "XMLEffectDefinition constructor failed: %s", e.what());
        throw;
    }
}

// Reads the sections both entry points share, in one fixed order. Each comes from the first child
// of its name and is skipped when absent, so a definition needs none of them.
void XMLEffectDefinition::parseCommonSections(const pugi::xml_node& effectNode) {
    parseEffectMetadata(effectNode);
    if (pugi::xml_node node = effectNode.child("inputs")) parseInputs(node);
    if (pugi::xml_node node = effectNode.child("resources")) parseResources(node);
    if (pugi::xml_node node = effectNode.child("parameters")) parseParameters(node);
    if (pugi::xml_node node = effectNode.child("ui")) parseUI(node);
    if (pugi::xml_node node = effectNode.child("pages")) parsePages(node);
    if (pugi::xml_node node = effectNode.child("accumulation_buffers")) parseAccumulationBuffers(node);
    if (pugi::xml_node node = effectNode.child("device_buffers")) parseDeviceBuffers(node);
    if (pugi::xml_node node = effectNode.child("audio_reactive")) parseAudioReactive(node);
}

// Throws on any failure, and parseFromEmbeddedXML turns that into a message and offset. Unlike
// parseXML, it accepts only the <process> form of <pipeline>.
void XMLEffectDefinition::parseEmbeddedSections(const char* xmlContent) {
    Logger& log = Logger::getInstance();
    if (xmlContent == nullptr) throw DocumentError("Embedded XML content is null", -1);

    // Kept in a shared_ptr and stored before the UTF-8 check, so the parsed tree stays in document
    // even when a later step throws.
    auto parsed = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result = parsed->load_string(xmlContent);
    if (!result) throw DocumentError(kEmbeddedFailurePrefix + std::string(result.description()), result.offset);
    document = parsed;
    requireUtf8(*document);

    // child() finds only a top-level <effect>; any other root element fails here.
    pugi::xml_node effectNode = document->child("effect");
    if (!effectNode) throw DocumentError("Embedded XML does not contain an effect element", 0);

    parseCommonSections(effectNode);

    pugi::xml_node pipelineNode = effectNode.child("pipeline");
    if (!pipelineNode) {
        throw DefinitionError(effectNode, "Effect must have a <pipeline> section with <process> children");
    }
    parsePipelines(pipelineNode);
    log.logMessage(LOG_INFO, "Parsed %zu processes from <pipeline> section", pipelines.size());

    if (pugi::xml_node node = effectNode.child("identity_conditions")) parseIdentityConditions(node);
    if (pugi::xml_node node = effectNode.child("overlays")) parseOverlays(node);
}

// Returns false instead of throwing. The message and the offset (-1 when no position is known) go
// to the log and to whichever out-pointers are non-null; on success both are left untouched.
bool XMLEffectDefinition::parseFromEmbeddedXML(const char* xmlContent, std::string* errorMessage,
                                               std::ptrdiff_t* errorOffset) {
    Logger& log = Logger::getInstance();
    std::string failure;
    std::ptrdiff_t offset = -1;
    try {
        log.logMessage(LOG_INFO, "Parsing XML from embedded string");
        parseEmbeddedSections(xmlContent);
        log.logMessage(LOG_INFO, "Embedded XML parsed successfully: effect '%s'", name.c_str());
        log.logMessage(LOG_INFO, "Debug level from embedded XML: %s", debugLevel.c_str());
        return true;
    } catch (const DocumentError& e) {
        failure = e.what();
        offset = e.offset;
    } catch (const DefinitionError& e) {
        failure = kEmbeddedFailurePrefix + std::string(e.what());
        offset = e.offset;
    } catch (const std::exception& e) {
        failure = kEmbeddedFailurePrefix + std::string(e.what());
    } catch (...) {
        failure = kEmbeddedFailurePrefix + std::string("unknown error");
    }
    log.logMessage(LOG_ERROR, "%s", failure.c_str());
    if (errorMessage != nullptr) *errorMessage = failure;
    if (errorOffset != nullptr) *errorOffset = offset;
    return false;
}

// Reads a definition file and throws DefinitionError on failure. The pipeline comes from the first
// match among <pipelines>, a process-form <pipeline>, a step-form <pipeline> (which sets
// hasPipeline_) and a flat <kernels> list. With none of them, no pipeline is read and no error is
// raised.
void XMLEffectDefinition::parseXML(const std::string& path) {
    Logger& log = Logger::getInstance();
    const std::string unreadable = unreadableFileReason(path);
    if (!unreadable.empty()) throw DefinitionError("Failed to load XML file: " + unreadable, -1);
    auto parsed = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result = parsed->load_file(path.c_str());
    if (!result) {
        // A missing or unreadable file has no place in the text, so its offset is -1; syntax
        // errors keep pugixml's offset.
        throw DefinitionError(std::string("Failed to load XML file: ") + result.description(),
                              result.status == pugi::status_file_not_found || result.status == pugi::status_io_error
                                  ? -1
                                  : result.offset);
    }
    document = parsed;
    requireUtf8(*document);

    pugi::xml_node effectNode = document->child("effect");
    if (!effectNode) throw DefinitionError("XML file does not contain an effect element", 0);

    parseCommonSections(effectNode);

    if (pugi::xml_node node = effectNode.child("pipelines")) {
        parsePipelines(node);
        log.logMessage(LOG_INFO, "Parsed %zu pipelines (new multipipeline architecture)", pipelines.size());
    } else if (isProcessForm(effectNode.child("pipeline"))) {
        // The form a bundle's definition is written in: read it as the
        // embedded entry does, so that a file and a bundle agree.
        parsePipelines(effectNode.child("pipeline"));
        log.logMessage(LOG_INFO, "Parsed %zu processes from <pipeline> section", pipelines.size());
    } else if (pugi::xml_node stepNode = effectNode.child("pipeline")) {
        hasPipeline_ = true;
        parsePipeline(stepNode);
    } else if (pugi::xml_node kernelsNode = effectNode.child("kernels")) {
        parseKernels(kernelsNode);
    }

    if (pugi::xml_node node = effectNode.child("identity_conditions")) parseIdentityConditions(node);
    if (pugi::xml_node node = effectNode.child("overlays")) parseOverlays(node);
}

// Parses the mode text first, then maps it as the enum overload does.
int XMLEffectDefinition::noInputModeToInt(const std::string& mode) { return noInputModeToInt(parseNoInputMode(mode)); }

// Error maps to 0, Black to 1, White to 2 and Transparent to 3; Unknown gets White's 2.
int XMLEffectDefinition::noInputModeToInt(NoInputMode mode) {
    switch (mode) {
        case NoInputMode::Error:
            return 0;
        case NoInputMode::Black:
            return 1;
        case NoInputMode::White:
        case NoInputMode::Unknown:
            return 2;
        case NoInputMode::Transparent:
            return 3;
    }
    // Reached only for a value outside the named enumerators, which also gives 2.
    return 2;
}

// The match is exact and case-sensitive, so "R", "rgb " or empty text give -1.
int XMLEffectDefinition::routeModeToInt(const std::string& route) {
    if (route == "r") return 0;
    if (route == "g") return 1;
    if (route == "b") return 2;
    if (route == "luminance") return 3;
    if (route == "rgb") return 4;
    if (route == "none") return 5;
    return -1;
}
