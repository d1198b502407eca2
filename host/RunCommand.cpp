/*
 * Runs a JSON script of plug-in actions from the command line. It parses the options, reads the
 * script and lets the script's settings overwrite the command-line host options, inputs, size and
 * context, since each is read after its command-line counterpart. It then opens the bundle in a
 * Session, picks and describes a context, and checks the frame size against the image budget.
 * Finally it hands the action list to a ScriptRunner and prints one JSON result. The exit code is
 * 0 on success and 1 for usage, script or runner errors. It is 2 when loading or describing the
 * plug-in failed in an action, or when the runner counted failures.
 */
#include <algorithm>
#include <fstream>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ImageIO.h"
#include "host/JsonOutput.h"
#include "host/InstanceSetup.h"
#include "host/Limits.h"
#include "host/Options.h"
#include "host/ScriptReader.h"
#include "host/ScriptRunner.h"
#include "host/Session.h"

namespace ofxhost {

namespace {

using nlohmann::json;

// Script settings override the command line's host options.
bool applyScriptSettings(const json& s, HostOptions& options, std::string& error) {
    // A script "host" sets both the host name and its label to the same text.
    if (s.contains("host")) {
        if (!s["host"].is_string()) return error = "\"host\" must be text", false;
        options.name = options.label = s["host"].get<std::string>();
    }
    if (s.contains("hostProps")) {
        if (!s["hostProps"].is_object()) return error = "\"hostProps\" must be an object", false;
        for (auto it = s["hostProps"].begin(); it != s["hostProps"].end(); ++it) {
            const json& v = it.value();
            std::string text;
            // Each property value becomes one string: booleans give 1 or 0, integers their decimal
            // form, other numbers their JSON text, and a list its elements joined by commas, e.g.
            // ["a", 2] gives "a,2"; objects and null are rejected.
            if (v.is_string())
                text = v.get<std::string>();
            else if (v.is_boolean())
                text = v.get<bool>() ? "1" : "0";
            else if (v.is_number_integer())
                text = std::to_string(v.get<long long>());
            else if (v.is_number())
                text = v.dump();
            else if (v.is_array()) {
                for (size_t i = 0; i < v.size(); ++i)
                    text += (i ? "," : "") + (v[i].is_string() ? v[i].get<std::string>() : v[i].dump());
            } else
                return error = "bad value for host property " + it.key(), false;
            // Pairs are appended in key order, as nlohmann::json keeps object keys sorted.
            options.props.emplace_back(it.key(), text);
        }
    }
    if (s.contains("reject")) {
        if (!s["reject"].is_array()) return error = "\"reject\" must be a list", false;
        // Non-string entries in the list are skipped rather than rejected.
        for (const auto& p : s["reject"])
            if (p.is_string()) options.rejected.insert(p.get<std::string>());
    }
    // Any non-boolean value turns CUDA off instead of being an error.
    if (s.contains("cuda")) options.cuda = s["cuda"].is_boolean() && s["cuda"].get<bool>();
    if (s.contains("rowPadding")) {
        int padding = 0;
        // intField rejects negatives and anything above 1 << 20, and the multiple-of-4 check then
        // rejects e.g. 6 while accepting 0 and 8.
        if (!intField(s, "rowPadding", 0, 1 << 20, padding, error)) return false;
        if (padding % 4) return error = "\"rowPadding\" must be a non-negative multiple of 4", false;
        options.layout.rowPadding = padding;
    }
    if (s.contains("frameRate")) {
        // rate starts at the current value because numberField leaves it untouched when the key is
        // absent; its range admits 0, so the next check excludes it.
        double rate = options.frameRate;
        if (!numberField(s, "frameRate", 0, kMaxFrameRate, rate, error)) return false;
        if (!(rate > 0)) return error = "\"frameRate\" must be above 0", false;
        options.frameRate = rate;
    }
    if (s.contains("notify")) {
        // A non-string notify becomes empty text and fails the same check as an unknown word.
        const std::string n = s["notify"].is_string() ? s["notify"].get<std::string>() : "";
        if (n != "nested" && n != "deferred") return error = "\"notify\" must be nested or deferred", false;
        options.nestedNotify = n == "nested";
    }
    return true;
}

}  // namespace

// Returns the process exit code, writes the JSON result to out and every error, prefixed with the
// command name, to err.
int commandRun(const Args& args, std::ostream& out, std::ostream& err) {
    const OptionSpec accepted = optionsFor(Command::Run);
    ParsedArgs parsed;
    std::string error;
    auto fail = [&](const std::string& msg, int code) {
        err << "ofxhost run: " << msg << "\n";
        return code;
    };
    // Argument errors are reported before --help is looked at, so help is printed only once the
    // arguments parse.
    if (!parseArgs(args, accepted, parsed, error)) return fail(error, 1);
    if (parsed.has("help")) {
        out << commandHelp(Command::Run);
        return 0;
    }
    // Exactly two positionals: the bundle path at index 0 and the script path at index 1.
    if (parsed.positional.size() != 2) return fail("expected BUNDLE SCRIPT.json (see ofxhost run --help)", 1);
    json script;
    if (!readScript(parsed.positional[1], script, error)) return fail(error, 1);

    HostOptions options;
    // Command-line host options are read first and the script's settings then overwrite them.
    if (!hostOptionsFrom(parsed, options, error) || !applyScriptSettings(script, options, error)) return fail(error, 1);
    std::map<std::string, std::string> inputs;
    if (!parseInputSpecs(parsed.all("input"), inputs, error)) return fail(error, 1);
    // Script inputs replace --input specs for the same clip; entries whose value is not a string
    // are ignored.
    if (script.contains("inputs")) {
        if (!script["inputs"].is_object()) return fail("\"inputs\" must be an object of CLIP: SOURCE", 1);
        for (auto it = script["inputs"].begin(); it != script["inputs"].end(); ++it)
            if (it.value().is_string()) inputs[it.key()] = it.value().get<std::string>();
    }
    // Zero width and height stand for no size chosen; chooseFrameSize receives them either way.
    int width = 0, height = 0;
    if (parsed.has("size") && !parseSize(parsed.get("size"), width, height))
        return fail("--size needs WxH with positive numbers up to " + std::to_string(kMaxImageSide) + ", got " +
                        quoteValue(parsed.get("size")),
                    1);
    // The script's size replaces --size and may be a two-number list such as [1920, 1080] or text
    // such as "1920x1080" read by parseSize.
    if (script.contains("size")) {
        const json& s = script["size"];
        if (s.is_array() && s.size() == 2) {
            if (!intValue(s[0], "\"size\" width", 1, kMaxImageSide, width, error) ||
                !intValue(s[1], "\"size\" height", 1, kMaxImageSide, height, error))
                return fail(error, 1);
        } else if (!s.is_string() || !parseSize(s.get<std::string>(), width, height)) {
            return fail("\"size\" must be [W, H] or \"WxH\"", 1);
        }
        if (width <= 0 || height <= 0) return fail("\"size\" must be positive", 1);
    }
    if (!chooseFrameSize(inputs, width, height, error)) return fail(error, 1);

    Session session;
    // An open failure exits with 2 when the plug-in failed an action, and with 1 otherwise.
    if (!session.open(parsed.positional[0], parsed.get("plugin"), options, error))
        return fail(error, session.actionFailed() ? 2 : 1);
    std::string context;
    // The script's context wins over --context; a non-string script context is ignored.
    const std::string asked = script.contains("context") && script["context"].is_string()
                                  ? script["context"].get<std::string>()
                                  : parsed.get("context");
    if (!session.chooseContext(asked, context, error)) return fail(error, 1);
    if (!session.describeContext(context, error)) return fail(error, 2);
    {
        // The budget uses the largest row padding of the default and every per-clip value, and
        // passes 2 * (clips + 1) as its count, e.g. 8 for three clips.
        const LayoutOptions& layout = options.layout;
        int padding = layout.rowPadding;
        for (const auto& [clip, pad] : layout.clipRowPadding) padding = std::max(padding, pad);
        const std::uint64_t clips = session.plugin().contextDescriptor(context)->clips.size();
        if (!withinImageBudget("--size (or the script's \"size\")", width, height, padding, 2 * (clips + 1), error))
            return fail(error, 1);
    }

    ScriptRunner runner(session, context, width, height);
    // A missing "actions" key runs an empty list; a non-list value is reported by the runner as an
    // error.
    const bool ok = runner.run(script.value("actions", json::array()), inputs, error);
    // The result is printed even when the runner stopped early, so the trace of the actions that
    // did run is kept.
    json result = {{"plugin", session.plugin().identifier()},
                   {"host", session.host().props().getString(kOfxPropName)},
                   {"context", shortContextName(context)},
                   {"size", {width, height}},
                   {"actions", runner.trace()},
                   {"failures", runner.failures()}};
    if (!ok) result["error"] = error;
    out << jsonText(result, 2) << "\n";
    if (!ok) return fail(error, 1);
    // A complete run exits with 2 when any action failed that the script did not allow to fail.
    return runner.failures() ? 2 : 0;
}

}  // namespace ofxhost
