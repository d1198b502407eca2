#include "host/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ofxhost {

std::string ParsedArgs::get(const std::string& name, const std::string& fallback) const {
    auto range = options.equal_range(name);
    if (range.first == range.second) return fallback;
    std::string last;
    for (auto it = range.first; it != range.second; ++it) last = it->second;
    return last;
}

std::vector<std::string> ParsedArgs::all(const std::string& name) const {
    std::vector<std::string> out;
    auto range = options.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}

bool parseArgs(const std::vector<std::string>& args, const OptionSpec& accepted, ParsedArgs& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            std::string name = a.substr(2), value;
            const auto eq = name.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            if (accepted.flags.count(name)) {
                if (inlineValue) return error = "option --" + name + " takes no value", false;
                out.options.emplace(name, "");
            } else if (accepted.withValue.count(name)) {
                if (!inlineValue) {
                    if (i + 1 >= args.size()) return error = "option --" + name + " needs a value", false;
                    value = args[++i];
                }
                out.options.emplace(name, value);
            } else {
                return error = "unknown option --" + name, false;
            }
        } else if (a == "-h") {
            out.options.emplace("help", "");
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

OptionSpec hostOptionSpec() {
    OptionSpec s;
    s.withValue = {"host", "host-prop", "reject", "row-padding", "notify", "threads", "plugin", "timeout"};
    s.flags = {"cuda", "help"};
    // Interoperability: the strict profile and single unknown properties or missing suites.
    s.withValue.insert({"host-profile", "no-suite", "unknown-prop"});
    // Image layouts and the abort check.
    s.withValue.insert({"input-bounds", "abort-after"});
    s.flags.insert({"top-down", "rotate-outputs"});
    return s;
}

namespace {

// --row-padding N or CLIP=N (repeatable), --top-down, --input-bounds,
// --rotate-outputs, --abort-after.
bool layoutOptionsFrom(const ParsedArgs& args, HostOptions& host, std::string& error) {
    for (const std::string& text : args.all("row-padding")) {
        const auto eq = text.find('=');
        int pad = 0;
        if (!parseInt(eq == std::string::npos ? text : text.substr(eq + 1), pad) || pad < 0 || pad % 4 != 0 || eq == 0)
            return error =
                       "--row-padding needs N or CLIP=N with N a non-negative multiple of 4 bytes, got '" + text + "'",
                   false;
        if (eq == std::string::npos)
            host.layout.rowPadding = pad;
        else
            host.layout.clipRowPadding[text.substr(0, eq)] = pad;
    }
    host.layout.topDown = args.has("top-down");
    for (const std::string& text : args.all("input-bounds")) {
        std::string clip;
        PixelRect bounds{};
        if (!parseClipBounds(text, clip, bounds, error)) return false;
        host.layout.inputBounds[clip] = bounds;
    }
    host.rotateOutputs = args.has("rotate-outputs");
    if (args.has("abort-after")) {
        int ms = 0;
        if (!parseInt(args.get("abort-after"), ms) || ms < 0)
            return error = "--abort-after needs a whole number of milliseconds, got '" + args.get("abort-after") + "'",
                   false;
        host.abortAfterMs = ms;
    }
    return true;
}

}  // namespace

bool hostOptionsFrom(const ParsedArgs& args, HostOptions& host, std::string& error) {
    if (args.has("host")) {
        host.name = args.get("host");
        host.label = host.name;
    }
    for (const std::string& nv : args.all("host-prop")) {
        const auto eq = nv.find('=');
        if (eq == std::string::npos || eq == 0) return error = "--host-prop needs NAME=VALUE, got '" + nv + "'", false;
        host.props.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    }
    for (const std::string& p : args.all("reject")) host.rejected.insert(p);
    host.cuda = args.has("cuda");
    if (!layoutOptionsFrom(args, host, error)) return false;
    if (args.has("notify")) {
        const std::string n = args.get("notify");
        if (n != "nested" && n != "deferred")
            return error = "--notify takes nested or deferred, got '" + n + "'", false;
        host.nestedNotify = n == "nested";
    }
    if (args.has("threads")) {
        int t = 0;
        if (!parseInt(args.get("threads"), t) || t < 1 || t > 256) return error = "--threads needs 1 to 256", false;
        host.threads = t;
    }
    if (args.has("host-profile")) {
        const std::string profile = args.get("host-profile");
        if (profile != "strict" && profile != "lenient")
            return error = "--host-profile takes strict or lenient, got '" + profile + "'", false;
        host.strict = profile == "strict";
    }
    for (const std::string& s : args.all("no-suite")) host.absentSuites.insert(s);
    for (const std::string& p : args.all("unknown-prop")) host.unknownProps.insert(p);
    if (args.has("timeout")) {
        int t = 0;
        if (!parseInt(args.get("timeout"), t) || t < 1)
            return error = "--timeout needs a whole number of seconds above 0", false;
        host.timeoutSeconds = t;
    }
    return true;
}

bool parseInt(const std::string& text, int& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(text.c_str(), &end, 10);
    if (*end || errno || x < INT_MIN || x > INT_MAX) return false;
    v = static_cast<int>(x);
    return true;
}

bool parseDouble(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text.c_str(), &end);
    return !*end && !errno && std::isfinite(v);
}

bool parseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    return parseInt(text.substr(0, x), w) && parseInt(text.substr(x + 1), h) && w > 0 && h > 0 && w <= 65536 &&
           h <= 65536;
}

bool parseFrameRange(const std::string& text, double& first, double& last) {
    const auto c = text.find(':');
    if (c == std::string::npos) return false;
    int a = 0, b = 0;
    if (!parseInt(text.substr(0, c), a) || !parseInt(text.substr(c + 1), b) || a > b) return false;
    first = a;
    last = b;
    return true;
}

bool parseIntPair(const std::string& text, int& x, int& y) {
    const auto c = text.find(',');
    if (c == std::string::npos) return false;
    return parseInt(text.substr(0, c), x) && parseInt(text.substr(c + 1), y);
}

std::vector<std::string> splitString(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, sep)) out.push_back(item);
    return out;
}

}  // namespace ofxhost
