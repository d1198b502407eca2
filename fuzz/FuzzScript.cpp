// The run-script reader on arbitrary text: parsing, then every typed field
// accessor on every action, as the runner reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/ScriptReader.h"

// Only crashes and sanitizer reports matter here, so the accessors' results are discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json script;
    std::string error;
    if (!ofxhost::parseScript(std::string(reinterpret_cast<const char*>(data), size), script, error)) return 0;
    const auto actions = script.find("actions");
    // A script without an "actions" array has nothing for the accessors to read.
    if (actions == script.end() || !actions->is_array()) return 0;
    for (const nlohmann::json& a : *actions) {
        if (!a.is_object()) continue;
        double number = 0;
        int whole = 0;
        bool flag = false;
        std::string text;
        // The same keys are tried on every action whatever its kind, so each accessor meets
        // missing, wrong-typed and out-of-range values.
        for (const char* key : {"time", "scale", "ms", "x", "y", "pressure", "first", "last"})
            ofxhost::numberField(a, key, -1e9, 1e9, number, error);
        for (const char* key : {"name", "reason", "output", "string"}) ofxhost::textField(a, key, text, error);
        for (const char* key : {"mayFail", "key", "sequential", "interactive", "checkIdentity"})
            ofxhost::flagField(a, key, flag, error);
        ofxhost::intField(a, "rowPadding", 0, 1 << 20, whole, error);
        for (const char* key : {"window", "probes", "size"}) {
            const auto list = a.find(key);
            if (list == a.end() || !list->is_array()) continue;
            for (const nlohmann::json& v : *list) {
                // List elements are read as ints within plus or minus 2^20, and nested arrays one
                // level deeper within 0 to 2^20.
                ofxhost::intValue(v, key, -(1 << 20), 1 << 20, whole, error);
                if (v.is_array())
                    for (const nlohmann::json& w : v) ofxhost::intValue(w, key, 0, 1 << 20, whole, error);
            }
        }
    }
    // Also serialises whatever tree the parser accepted.
    script.dump();
    return 0;
}
