/*
 * Implements the list command. After the options and host settings are parsed, each PATH is
 * scanned for plug-in binaries, each binary is opened, and each plug-in in it is printed as
 * identifier, version and label. Image effects get their label by being loaded and described under
 * a Host built per binary, then unloaded. Other APIs are labelled with their API name. A failing
 * path or binary sets the exit code to 1 and a failing describe sets it to 2; the last such
 * failure decides the code.
 */
#include <algorithm>

#include "host/ActionCall.h"
#include "host/Bundle.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/Options.h"
#include "host/Host.h"
#include "host/Plugin.h"
#include "host/Session.h"
#include "ofxImageEffect.h"

namespace ofxhost {

namespace {
// How many unreadable entries a scan names before it only counts them.
constexpr size_t kShownUnreadable = 10;
}  // namespace

// Returns 0 on success or --help, 1 for bad arguments, 1 or 2 as set by scan and describe
// failures, and 1 at once if the host overrides fail.
int commandList(const Args& args, std::ostream& out, std::ostream& err) {
    const OptionSpec accepted = optionsFor(Command::List);
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, accepted, parsed, error)) {
        err << "ofxhost list: " << error << "\n";
        return 1;
    }
    if (parsed.has("help")) {
        out << commandHelp(Command::List);
        return 0;
    }
    if (parsed.positional.empty()) {
        err << "ofxhost list: no PATH given (see ofxhost list --help)\n";
        return 1;
    }
    HostOptions options;
    if (!hostOptionsFrom(parsed, options, error)) {
        err << "ofxhost list: " << error << "\n";
        return 1;
    }
    // The crash reporter goes in only after every argument check, just before plug-in code can
    // first run.
    installCrashReporter();
    int rc = 0;
    for (const std::string& path : parsed.positional) {
        std::vector<std::string> unreadable;
        // Unreadable entries are collected separately and only reported. error explains an empty
        // result.
        const std::vector<std::string> binaries = findPluginBinaries(path, error, &unreadable);
        if (!unreadable.empty()) {
            // Chooses between "entry" and "entries" from the count.
            err << "ofxhost list: skipped " << unreadable.size() << " entr" << (unreadable.size() == 1 ? "y" : "ies")
                << " that could not be read under " << path << ":\n";
            // At most kShownUnreadable names are printed. With 13 unreadable entries, 10 are
            // named, then "… and 3 more".
            const size_t shown = std::min<size_t>(unreadable.size(), kShownUnreadable);
            for (size_t i = 0; i < shown; ++i) err << "  " << unreadable[i] << "\n";
            if (shown < unreadable.size()) err << "  … and " << (unreadable.size() - shown) << " more\n";
        }
        // A path with no binaries fails that path only. The remaining paths are still scanned.
        if (binaries.empty()) {
            err << "ofxhost list: " << error << "\n";
            rc = 1;
            continue;
        }
        for (const std::string& bin : binaries) {
            LoadedBinary binary;
            if (!binary.open(bin, error)) {
                err << "ofxhost list: " << error << "\n";
                rc = 1;
                continue;
            }
            // Each binary gets its own Host built from the same options, with the overrides
            // applied to each one.
            Host host(options);
            if (!host.applyOverrides(error)) {
                err << "ofxhost list: " << error << "\n";
                // Unlike a path or binary failure, an override failure ends the whole command at
                // once.
                return 1;
            }
            for (OfxPlugin* raw : binary.plugins()) {
                // The plug-in is tied to the bundle path when the binary has one, else to the
                // binary file itself.
                Plugin plugin(host, raw, binary.bundlePath().empty() ? bin : binary.bundlePath());
                std::string label;
                if (!plugin.isImageEffect()) {
                    label = std::string("(not an image effect: ") + raw->pluginApi + ")";
                } else {
                    ActionResult r = plugin.load();
                    // describe runs only after a successful load. unload runs whether or not
                    // either step succeeded.
                    if (r.ok()) r = plugin.describe();
                    if (r.ok()) {
                        label = plugin.descriptor()->props.getString(kOfxPropLabel);
                    } else {
                        label = "(" + describeFailure("describe", r) + ")";
                        // A later failing binary can still change this 2 back to 1.
                        rc = 2;
                    }
                    plugin.unload();
                }
                // Each plug-in is printed even when describing it failed, with the failure in
                // place of its label.
                out << raw->pluginIdentifier << "  " << raw->pluginVersionMajor << "." << raw->pluginVersionMinor
                    << "  " << label << "\n";
            }
        }
    }
    return rc;
}

}  // namespace ofxhost
