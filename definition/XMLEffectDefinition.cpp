// Construction, the two parse entry points and the static conversions.
// The section readers are in XMLEffectDefinitionSections.cpp, page synthesis
// and the queries in XMLEffectDefinitionQueries.cpp.

#include "definition/XMLEffectDefinition.h"

#include <pugixml.hpp>

#include "plugin/Logger.h"

namespace {

// A failure of the document as a whole; its text is logged as it stands.
// Failures inside a section are logged behind kEmbeddedFailurePrefix.
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* const kEmbeddedFailurePrefix = "Failed to parse embedded XML: ";

}  // namespace

XMLEffectDefinition::XMLEffectDefinition() {
    Logger::getInstance().logMessage(LOG_INFO, "XMLEffectDefinition default constructor (for embedded XML)");
}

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

void XMLEffectDefinition::parseEmbeddedSections(const char* xmlContent) {
    Logger& log = Logger::getInstance();
    if (xmlContent == nullptr) throw DocumentError("Embedded XML content is null");

    auto parsed = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result = parsed->load_string(xmlContent);
    if (!result) throw DocumentError(kEmbeddedFailurePrefix + std::string(result.description()));
    document = parsed;

    pugi::xml_node effectNode = document->child("effect");
    if (!effectNode) throw DocumentError("Embedded XML does not contain an effect element");

    parseCommonSections(effectNode);

    pugi::xml_node pipelineNode = effectNode.child("pipeline");
    if (!pipelineNode) throw std::runtime_error("Effect must have a <pipeline> section with <process> children");
    parsePipelines(pipelineNode);
    log.logMessage(LOG_INFO, "Parsed %zu processes from <pipeline> section", pipelines.size());

    if (pugi::xml_node node = effectNode.child("identity_conditions")) parseIdentityConditions(node);
    if (pugi::xml_node node = effectNode.child("overlays")) parseOverlays(node);
}

bool XMLEffectDefinition::parseFromEmbeddedXML(const char* xmlContent, std::string* errorMessage) {
    Logger& log = Logger::getInstance();
    std::string failure;
    try {
        log.logMessage(LOG_INFO, "Parsing XML from embedded string");
        parseEmbeddedSections(xmlContent);
        log.logMessage(LOG_INFO, "Embedded XML parsed successfully: effect '%s'", name.c_str());
        log.logMessage(LOG_INFO, "Debug level from embedded XML: %s", debugLevel.c_str());
        return true;
    } catch (const DocumentError& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        failure = kEmbeddedFailurePrefix + std::string(e.what());
    } catch (...) {
        failure = kEmbeddedFailurePrefix + std::string("unknown error");
    }
    log.logMessage(LOG_ERROR, "%s", failure.c_str());
    if (errorMessage != nullptr) *errorMessage = failure;
    return false;
}

void XMLEffectDefinition::parseXML(const std::string& path) {
    Logger& log = Logger::getInstance();
    auto parsed = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result = parsed->load_file(path.c_str());
    if (!result) throw std::runtime_error(std::string("Failed to load XML file: ") + result.description());
    document = parsed;

    pugi::xml_node effectNode = document->child("effect");
    if (!effectNode) throw std::runtime_error("XML file does not contain an effect element");

    parseCommonSections(effectNode);

    if (pugi::xml_node node = effectNode.child("pipelines")) {
        parsePipelines(node);
        log.logMessage(LOG_INFO, "Parsed %zu pipelines (new multipipeline architecture)", pipelines.size());
    } else if (pugi::xml_node stepNode = effectNode.child("pipeline")) {
        hasPipeline_ = true;
        parsePipeline(stepNode);
    } else if (pugi::xml_node kernelsNode = effectNode.child("kernels")) {
        parseKernels(kernelsNode);
    }

    if (pugi::xml_node node = effectNode.child("identity_conditions")) parseIdentityConditions(node);
    if (pugi::xml_node node = effectNode.child("overlays")) parseOverlays(node);
}

int XMLEffectDefinition::noInputModeToInt(const std::string& mode) {
    if (mode == "error") return 0;
    if (mode == "black") return 1;
    if (mode == "white") return 2;
    if (mode == "transparent") return 3;
    return 2;
}

int XMLEffectDefinition::routeModeToInt(const std::string& route) {
    if (route == "r") return 0;
    if (route == "g") return 1;
    if (route == "b") return 2;
    if (route == "luminance") return 3;
    if (route == "rgb") return 4;
    if (route == "none") return 5;
    return -1;
}
