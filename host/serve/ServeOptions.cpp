/*
 * Turns the serve command line into ServeOptions and returns false with a one-line error at the
 * first bad option. Both roles read the plug-in's part: bundle, plugin, context, host options,
 * size, inputs, params and frames. A Worker stops there. Only the Server goes on to check port,
 * bind, watch folders, build settings, page folder and render timeout, and some of those checks
 * look at the file system.
 */
#include "host/serve/ServeOptions.h"

#include <filesystem>

#include "host/CommandLine.h"
#include "host/InstanceSetup.h"
#include "host/Limits.h"
#include "host/Options.h"

namespace ofxhost::serve {

bool parseServeArgs(const Args& args, ServeOptions& o, std::string& error, ServeRole role) {
    ParsedArgs parsed;
    if (!parseArgs(args, optionsFor(Command::Serve), parsed, error)) return false;
    // The comma expression sets help and returns true, so --help succeeds before the BUNDLE count
    // or any other option is checked.
    if (parsed.has("help")) return o.help = true, true;
    if (parsed.positional.size() != 1) return error = "expected one BUNDLE (see ofxhost serve --help)", false;
    o.bundle = parsed.positional[0];
    o.plugin = parsed.get("plugin");
    o.context = parsed.get("context");
    if (!hostOptionsFrom(parsed, o.host, error)) return false;
    // When --size is absent, width and height keep the values already in o.
    if (parsed.has("size") && !parseSize(parsed.get("size"), o.width, o.height))
        return error = "--size needs WxH with positive numbers up to " + std::to_string(kMaxImageSide) + ", got " +
                       quoteValue(parsed.get("size")),
               false;
    if (!parseInputSpecs(parsed.all("input"), o.inputs, error)) return false;
    // Each --param is split at its first '=': "a=b=c" gives name "a" and value "b=c", and "gain="
    // gives an empty value. "=5" (eq == 0) is rejected. Repeated names are all kept, in order.
    for (const auto& nv : parsed.all("param")) {
        const auto eq = nv.find('=');
        if (eq == std::string::npos || eq == 0) return error = "--param needs NAME=VALUE, got " + quoteValue(nv), false;
        o.params.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    }
    if (parsed.has("frames") && !parseFrameRange(parsed.get("frames"), o.first, o.last))
        return error = "--frames needs A:B with A <= B, got " + quoteValue(parsed.get("frames")), false;
    // A worker returns here, so options it never uses cannot fail its start.
    if (role == ServeRole::Worker) return true;

    // portGiven records whether the port was chosen; 0 passes the range check.
    o.portGiven = parsed.has("port");
    if (o.portGiven && (!parseInt(parsed.get("port"), o.port) || o.port < 0 || o.port > 65535))
        return error = "--port needs 0 to 65535, got " + quoteValue(parsed.get("port")), false;
    if (parsed.has("bind")) o.bind = parsed.get("bind");
    // Without --bind the default address stays; an explicit empty --bind is refused.
    if (o.bind.empty()) return error = "--bind needs an address", false;
    o.watch = parsed.all("watch");
    for (const std::string& dir : o.watch)
        if (!std::filesystem::is_directory(dir))
            return error = "--watch: " + quoteValue(dir) + " is not a folder", false;
    o.buildDir = parsed.get("build");
    o.target = parsed.get("target");
    // --build or --target alone, without any --watch folder, is an error.
    if ((parsed.has("build") || parsed.has("target")) && o.watch.empty())
        return error = "--build and --target go with --watch DIR", false;
    o.pageDir = parsed.get("page-dir");
    if (!o.pageDir.empty() && !std::filesystem::is_directory(o.pageDir))
        return error = "--page-dir: " + quoteValue(o.pageDir) + " is not a folder", false;
    long long timeout = 0;
    // renderTimeoutSeconds changes only when the option is given and lies in 1 to 3600.
    if (parsed.has("render-timeout")) {
        if (!parseWholeNumber(parsed.get("render-timeout"), timeout) || timeout < 1 || timeout > 3600)
            return error = "--render-timeout needs 1 to 3600 seconds, got " + quoteValue(parsed.get("render-timeout")),
                   false;
        o.renderTimeoutSeconds = static_cast<int>(timeout);
    }
    return true;
}

}  // namespace ofxhost::serve
