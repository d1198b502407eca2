
/*
 * Loads a preset file. readPresetFileBytes fetches the bytes, pugixml parses them, and each param
 * under preset/parameters is decoded into a ParameterValue by its type attribute. File-level
 * problems (unreadable, malformed XML, no preset root) return an empty map and set failure. An
 * entry that fails to parse is logged and skipped. An entry of no known kind, or with too few
 * vector components, is dropped silently. loadPreset wraps the reader so an exception ends in the
 * same empty-map failure.
 */
#include <exception>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "presets/PresetFileBytes.h"
#include "presets/PresetLog.h"
#include "presets/PresetManager.h"
#include "presets/PresetNumberText.h"
#include "presets/PresetValueKind.h"

namespace {

// Non-vector kinds give 0; readVector is reached only for the three vector kinds.
size_t componentCount(PresetValueKind kind) {
    switch (kind) {
        case PresetValueKind::Pair:
            return 2;
        case PresetValueKind::Triple:
            return 3;
        case PresetValueKind::Quad:
            return 4;
        default:
            return 0;
    }
}

// Outcome of reading one entry.
enum class EntryResult { Read, Dropped, Failed };

EntryResult readVector(const std::string& text, PresetValueKind kind, ParameterValue& value, std::string& error) {
    const size_t count = componentCount(kind);
    const std::vector<std::string> fields = PresetManager::splitString(text, ',');
    // Too few fields drops the entry without a log line, while extra fields are ignored: "1,2,3,4"
    // read as a Triple gives 1, 2, 3.
    if (fields.size() < count) return EntryResult::Dropped;
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < count; ++i) {
        // The first bad component fails the whole entry, and its message is logged by the caller.
        if (!readPresetFloat(fields[i], c[i], error)) return EntryResult::Failed;
    }
    if (count == 2) value = ParameterValue(c[0], c[1]);
    if (count == 3) value = ParameterValue(c[0], c[1], c[2]);
    if (count == 4) value = ParameterValue(c[0], c[1], c[2], c[3]);
    return EntryResult::Read;
}

EntryResult readEntry(const std::string& type, const std::string& text, ParameterValue& value, std::string& error) {
    const PresetValueKind kind = kindOfTag(type);
    switch (kind) {
        case PresetValueKind::Number: {
            double number = 0.0;
            if (!readPresetDouble(text, number, error)) return EntryResult::Failed;
            value = ParameterValue(number);
            return EntryResult::Read;
        }
        case PresetValueKind::Integer: {
            int number = 0;
            if (!readPresetInt(text, number, error)) return EntryResult::Failed;
            value = ParameterValue(number);
            return EntryResult::Read;
        }
        case PresetValueKind::Flag:
            // Anything but exactly "true" or "1" is false, including "True" and "yes"; a flag
            // never fails.
            value = ParameterValue(text == "true" || text == "1");
            return EntryResult::Read;
        case PresetValueKind::Pair:
        case PresetValueKind::Triple:
        case PresetValueKind::Quad:
            return readVector(text, kind, value, error);
        case PresetValueKind::Text:
            value = ParameterValue(text);
            return EntryResult::Read;
        case PresetValueKind::None:
            break;
    }
    // Only a None kind reaches here, and it is dropped without a message.
    return EntryResult::Dropped;
}

PresetValues readPresetFile(const std::string& path, std::string& effectName, std::string& version,
                            std::string& failure) {
    Logger& log = presetLog();
    std::string bytes;
    std::string reason;
    pugi::xml_document doc;
    // reason is set either by the byte reader or, below, by the XML parser, and both are reported
    // the same way.
    bool parsed = readPresetFileBytes(path, bytes, reason);
    if (parsed) {
        pugi::xml_parse_result result =
            doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
        parsed = static_cast<bool>(result);
        if (!parsed)
            reason = std::string("not a well-formed XML file: ") + result.description() + " at byte " +
                     std::to_string(result.offset);
    }
    if (!parsed) {
        log.logMessage(LOG_ERROR, "Failed to load preset file: %s", path.c_str());
        log.logMessage(LOG_ERROR, "  reason: %s", reason.c_str());
        failure = reason;
        return {};
    }

    pugi::xml_node preset = doc.child("preset");
    // The root element must be named "preset"; a well-formed file with any other root is a
    // file-level failure.
    if (!preset) {
        log.logMessage(LOG_ERROR, "Invalid preset file (no <preset> root): %s", path.c_str());
        failure = "not a preset file (no <preset> root element)";
        return {};
    }
    // effectName and version change only when meta exists; a missing effect or version child sets
    // an empty string.
    if (pugi::xml_node meta = preset.child("meta")) {
        effectName = meta.child_value("effect");
        version = meta.child_value("version");
    }

    PresetValues values;
    // A missing parameters element yields no children, so the result is an empty map with failure
    // still empty, which counts as a successful load.
    for (pugi::xml_node param : preset.child("parameters").children("param")) {
        const std::string name = param.attribute("name").value();
        // Entries without a name are skipped silently.
        if (name.empty()) continue;
        ParameterValue value;
        std::string error;
        switch (readEntry(param.attribute("type").value(), param.attribute("value").value(), value, error)) {
            case EntryResult::Read:
                values[name] = value;  // a later entry of the same name wins
                break;
            case EntryResult::Failed:
                // Entry parse failures are logged at INFO, not ERROR, and the rest of the file is
                // still read.
                log.logMessage(LOG_INFO, "Failed to parse preset param '%s': %s", name.c_str(), error.c_str());
                break;
            case EntryResult::Dropped:
                break;
        }
    }
    log.logMessage(LOG_INFO, "Preset loaded: %s (%zu parameters)", path.c_str(), values.size());
    return values;
}

}  // namespace

PresetValues PresetManager::loadPreset(const std::string& path, std::string& effectName, std::string& version) {
    std::string failure;
    return loadPreset(path, effectName, version, failure);
}

PresetValues PresetManager::loadPreset(const std::string& path, std::string& effectName, std::string& version,
                                       std::string& failure) {
    // failure is cleared first, so an empty failure on return means the file was read.
    failure.clear();
    try {
        return readPresetFile(path, effectName, version, failure);
    } catch (const std::exception& e) {
        presetLog().logMessage(LOG_ERROR, "Failed to load preset file: %s", path.c_str());
        presetLog().logMessage(LOG_ERROR, "  reason: %s", e.what());
        failure = e.what();
        return {};
    }
}
