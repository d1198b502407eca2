/*
 * Implements the describe subcommand. It loads one bundle through a Session, describes the plug-in
 * in each requested context and prints the result as indented JSON. Exit code 1 covers usage and
 * option errors, and 2 a failing plug-in action. A context that fails to describe is reported in
 * the JSON with its error as status and sets the exit code to 2. The other contexts are still
 * described, and the JSON is still printed.
 */
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/Options.h"
#include "host/Instance.h"
#include "host/JsonOutput.h"
#include "host/Session.h"

namespace ofxhost {

int commandDescribe(const Args& args, std::ostream& out, std::ostream& err) {
    const OptionSpec accepted = optionsFor(Command::Describe);
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, accepted, parsed, error)) {
        err << "ofxhost describe: " << error << "\n";
        return 1;
    }
    if (parsed.has("help")) {
        out << commandHelp(Command::Describe);
        return 0;
    }
    if (parsed.positional.size() != 1) {
        err << "ofxhost describe: expected one BUNDLE (see ofxhost describe --help)\n";
        return 1;
    }
    HostOptions options;
    if (!hostOptionsFrom(parsed, options, error)) {
        err << "ofxhost describe: " << error << "\n";
        return 1;
    }
    Session session;
    if (!session.open(parsed.positional[0], parsed.get("plugin"), options, error)) {
        err << "ofxhost describe: " << error << "\n";
        // A load that failed inside a plug-in action exits with 2; any other open error exits with
        // 1.
        return session.actionFailed() ? 2 : 1;
    }
    std::vector<std::string> contexts;
    if (parsed.has("context")) {
        std::string context;
        // chooseContext turns the user's text into a context the plug-in offers, or fails with a
        // message.
        if (!session.chooseContext(parsed.get("context"), context, error)) {
            err << "ofxhost describe: " << error << "\n";
            return 1;
        }
        contexts.push_back(context);
    } else {
        // Without --context, every context the plug-in lists is described.
        contexts = session.plugin().supportedContexts();
    }
    const size_t mark = 0;
    nlohmann::json j = descriptorJson(session.plugin(), *session.plugin().descriptor());
    j["host"] = {{"name", session.host().props().getString(kOfxPropName)}};
    j["binary"] = session.binary().path();
    j["bundle"] = session.binary().bundlePath();
    j["describedContexts"] = nlohmann::json::object();
    int rc = 0;
    for (const std::string& c : contexts) {
        nlohmann::json cj;
        if (session.describeContext(c, error)) {
            cj = contextJson(*session.plugin().contextDescriptor(c));
            cj["status"] = "kOfxStatOK";
        } else {
            err << "ofxhost describe: " << error << "\n";
            cj["status"] = error;
            rc = 2;
        }
        // Results are keyed by the shortContextName of each context.
        j["describedContexts"][shortContextName(c)] = cj;
    }
    j["rejectedProperties"] = nlohmann::json::array();
    for (const auto& e : session.host().trace().since(mark, "propertyRejected"))
        j["rejectedProperties"].push_back({{"set", e["set"]}, {"property", e["property"]}, {"during", e["during"]}});
    j["propertyWriteFailures"] = session.host().trace().since(mark, "propertySetFailed");
    out << jsonText(j, 2) << "\n";
    return rc;
}

}  // namespace ofxhost
