/*
 * Declares every command-line option once, in one static table, and derives three things from it.
 * optionsFor gives which options a command accepts and whether each takes a value. optionHelp
 * gives the aligned help text for one section of one command. hostOptionsFrom builds the
 * HostOptions from parsed arguments. Each row carries a bit mask of the commands that accept it.
 * Host options also carry an apply function that checks one value and writes it into HostOptions,
 * or sets error and returns false. All apply functions share one signature so hostOptionsFrom can
 * call any of them through the row; rows without one are skipped there.
 */
#include "host/Options.h"

#include <dlfcn.h>

#include <climits>

#include "host/ImageLayout.h"
#include "host/Limits.h"

namespace ofxhost {

namespace {

// One bit per command, so a row's command field is the OR of the commands that accept it, and
// testing membership is a single AND.
constexpr unsigned kList = commandBit(Command::List);
constexpr unsigned kDescribe = commandBit(Command::Describe);
constexpr unsigned kRender = commandBit(Command::Render);
constexpr unsigned kRun = commandBit(Command::Run);
constexpr unsigned kMontage = commandBit(Command::Montage);
constexpr unsigned kCompare = commandBit(Command::Compare);
constexpr unsigned kServe = commandBit(Command::Serve);
// The commands that load a plug-in take the host options.
constexpr unsigned kPluginCommands = kList | kDescribe | kRender | kRun | kServe;

// Sets name and label to the same text, so the label reported follows the name. It never fails and
// leaves error untouched.
bool applyHostName(const std::string& v, HostOptions& host, std::string&) {
    host.name = host.label = v;
    return true;
}

// Splits at the first '=': "A=B=C" gives name A and value "B=C", and "A=" gives an empty value. A
// missing '=' or an empty name ("=x") is refused. Pairs are appended in command-line order, one
// per occurrence, since the row is repeatable.
bool applyHostProp(const std::string& nv, HostOptions& host, std::string& error) {
    const auto eq = nv.find('=');
    // The comma expression stores the message and then yields false, the way every apply function
    // here fails.
    if (eq == std::string::npos || eq == 0) return error = "--host-prop needs NAME=VALUE, got " + quoteValue(nv), false;
    host.props.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    return true;
}

// Called once per --reject occurrence, adding each named property to host.rejected.
bool applyReject(const std::string& v, HostOptions& host, std::string&) {
    host.rejected.insert(v);
    return true;
}

// Returns the assigned value, which is true, so this flag always succeeds; the value text is
// ignored.
bool applyCuda(const std::string&, HostOptions& host, std::string&) { return host.cuda = true; }

// Takes N for every clip or CLIP=N for one clip. The number is the text after the first '=', or
// the whole text when there is none. It must parse and must be a non-negative multiple of 4 no
// greater than kMaxRowPadding; "=8", with an empty clip name, is refused. For example, "Mask=8"
// sets clipRowPadding["Mask"] to 8, while "6" fails because 6 % 4 is 2.
bool applyRowPadding(const std::string& text, HostOptions& host, std::string& error) {
    const auto eq = text.find('=');
    int pad = 0;
    if (!parseInt(eq == std::string::npos ? text : text.substr(eq + 1), pad) || pad < 0 || pad % 4 != 0 || eq == 0 ||
        pad > kMaxRowPadding)
        return error = "--row-padding needs N or CLIP=N with N a non-negative multiple of 4 bytes up to " +
                       std::to_string(kMaxRowPadding) + ", got " + quoteValue(text),
               false;
    // A later plain N replaces the earlier all-clip value. Per-clip values go to their own map
    // keyed by clip name, where a later entry for the same clip replaces the earlier one.
    if (eq == std::string::npos)
        host.layout.rowPadding = pad;
    else
        host.layout.clipRowPadding[text.substr(0, eq)] = pad;
    return true;
}

// Assignment result is true, so the flag always succeeds.
bool applyTopDown(const std::string&, HostOptions& host, std::string&) { return host.layout.topDown = true; }

// parseClipBounds splits CLIP=X1,Y1,X2,Y2, checks it and fills error itself. A second entry for
// the same clip overwrites the first in the map.
bool applyInputBounds(const std::string& text, HostOptions& host, std::string& error) {
    std::string clip;
    PixelRect bounds{};
    if (!parseClipBounds(text, clip, bounds, error)) return false;
    host.layout.inputBounds[clip] = bounds;
    return true;
}

bool applyRotateOutputs(const std::string&, HostOptions& host, std::string&) { return host.rotateOutputs = true; }

// Zero is accepted; negative numbers and text that parseInt rejects are refused.
bool applyAbortAfter(const std::string& v, HostOptions& host, std::string& error) {
    int ms = 0;
    if (!parseInt(v, ms) || ms < 0)
        return error = "--abort-after needs a whole number of milliseconds, got " + quoteValue(v), false;
    host.abortAfterMs = ms;
    return true;
}

// Only the two exact words are taken: nestedNotify becomes true for "nested" and false for
// "deferred".
bool applyNotify(const std::string& n, HostOptions& host, std::string& error) {
    if (n != "nested" && n != "deferred")
        return error = "--notify takes nested or deferred, got " + quoteValue(n), false;
    host.nestedNotify = n == "nested";
    return true;
}

// Limited to 1 through 256. Unlike the other checks, its message does not quote the rejected
// value.
bool applyThreads(const std::string& v, HostOptions& host, std::string& error) {
    int t = 0;
    if (!parseInt(v, t) || t < 1 || t > 256) return error = "--threads needs 1 to 256", false;
    host.threads = t;
    return true;
}

// Parsed as long long so that large values are capped rather than refused. For example, 3000000000
// becomes INT_MAX (2147483647) seconds, while 0 and negative numbers are refused.
bool applyTimeout(const std::string& v, HostOptions& host, std::string& error) {
    long long t = 0;
    if (!parseWholeNumber(v, t) || t < 1)
        return error = "--timeout needs a whole number of seconds above 0, got " + quoteValue(v), false;
    // Beyond about 68 years the limit is the same as none.
    host.timeoutSeconds = t > INT_MAX ? INT_MAX : static_cast<int>(t);
    return true;
}

// "strict" sets host.strict and "lenient" clears it; any other word is refused.
bool applyHostProfile(const std::string& profile, HostOptions& host, std::string& error) {
    if (profile != "strict" && profile != "lenient")
        return error = "--host-profile takes strict or lenient, got " + quoteValue(profile), false;
    host.strict = profile == "strict";
    return true;
}

// The CUDA runtime's checked mode, when the runtime has one (the CPU
// runtime); found by name so that the host needs none of its headers.
bool applyChecked(const std::string&, HostOptions&, std::string& error) {
    using SetMode = void (*)(int);
    // RTLD_DEFAULT searches the symbols already loaded into the process. The lookup therefore
    // succeeds only when something loaded exports that name, and the pointer is then cast to a
    // one-int setter and called with 1. HostOptions is not touched; the effect is on the runtime
    // itself, at parse time.
    const auto set = reinterpret_cast<SetMode>(dlsym(RTLD_DEFAULT, "cudaCpuSetCheckedMode"));
    if (set == nullptr)
        return error = "--checked needs the CPU CUDA runtime (on a GPU, run the host under compute-sanitizer)", false;
    set(1);
    return true;
}

bool applyFrameRate(const std::string& v, HostOptions& host, std::string& error) {
    double rate = 0;
    // !(rate > 0) also refuses NaN, which fails every comparison, along with 0, negative rates and
    // rates over kMaxFrameRate.
    if (!parseDouble(v, rate) || !(rate > 0) || rate > kMaxFrameRate)
        return error = "--frame-rate needs frames per second above 0 and up to " +
                       std::to_string(static_cast<int>(kMaxFrameRate)) + ", got " + quoteValue(v),
               false;
    host.frameRate = rate;
    return true;
}

// Called once per occurrence; each name goes into absentSuites.
bool applyNoSuite(const std::string& v, HostOptions& host, std::string&) {
    host.absentSuites.insert(v);
    return true;
}

// Called once per occurrence; each name goes into unknownProps.
bool applyUnknownProp(const std::string& v, HostOptions& host, std::string&) {
    host.unknownProps.insert(v);
    return true;
}

// Help text for the --input row, referenced from the table.
const char* const kInputHelp =
    "SOURCE is an image file (.exr, .png; same size as the frame),\n"
    "solid:R,G,B,A, gradient (white with alpha ramping 0 to 1 left\n"
    "to right, premultiplied), checker (32-pixel opaque white and\n"
    "transparent squares), chart (colour patches, half-transparent\n"
    "patches, grey and alpha ramps) or none (unconnected).\n"
    "Mandatory inputs not named get chart; optional ones none.\n"
    "A clip that supports alpha alone (a mask) is handed the\n"
    "source's alpha; one that supports RGB alone its colour.";

}  // namespace

// Built on the first call as a function-local static and returned by reference, so every caller
// walks the same rows in the same order; that order is also the order help prints in. --timeout is
// the only host option that excludes serve, through kPluginCommands & ~kServe.
const std::vector<OptionDecl>& optionTable() {
    using S = HelpSection;
    // Each row reads: name without dashes, value name (null for a flag), repeatable, command mask,
    // help section, a usage line that replaces the generated one (or null), help text (null hides
    // the row from help), and apply function (null when it is not a host option). For example,
    // "frames" has null help, and the usage line of "time" covers it.
    static const std::vector<OptionDecl> table = {
        {"help", nullptr, false, kPluginCommands | kMontage | kCompare, S::None, nullptr, "this text", nullptr},

        // Render options, in the order of 'ofxhost render --help'.
        {"output", "FILE", false, kRender, S::Render, nullptr,
         ".exr (float RGBA) or .png (8-bit preview, see --png).\n"
         "With --frames, '#' runs in FILE become the zero-padded frame\n"
         "number; without them '.NNNN' is added before the extension.",
         nullptr},
        {"png", "checker|raw", false, kRender, S::Render, nullptr,
         "how a .png shows the pixels: checker (default) composites them,\n"
         "premultiplied, over an 8-pixel grey checkerboard into an opaque\n"
         "image (colour over zero alpha stays visible); raw writes the\n"
         "clamped values as they are, with alpha",
         nullptr},
        {"context", "C", false, kDescribe | kRender | kRun | kServe, S::Render, nullptr,
         "filter, general, transition or generator (default: filter,\n"
         "else general, else the plug-in's first)",
         nullptr},
        {"size", "WxH", false, kRender | kRun | kServe, S::Render, nullptr,
         "frame size (default: the first file input's size, else 640x360)", nullptr},
        {"input", "CLIP=SOURCE", true, kRender | kRun | kServe, S::Render, nullptr, kInputHelp, nullptr},
        {"param", "NAME=VALUE", true, kRender | kServe, S::Render, nullptr,
         "a number, a comma list for vectors and colours, true/false,\n"
         "or text; a choice takes its index (or an option's text).\n"
         "Applied after the instance is created, as a user edit.",
         nullptr},
        {"time", "T", false, kRender, S::Render, "--time T | --frames A:B",
         "time of one frame (default 0), or a range of whole frames\n"
         "rendered as a sequence (progress on stderr)",
         nullptr},
        {"frames", "A:B", false, kRender | kServe, S::Render, nullptr, nullptr, nullptr},
        {"scale", "S", false, kRender, S::Render, nullptr, "render scale (default 1)", nullptr},
        {"window", "X1,Y1,X2,Y2", false, kRender, S::Render, nullptr,
         "render window in pixels (default: the whole frame)", nullptr},
        {"probe", "X,Y", true, kRender, S::Render, nullptr,
         "print 'X Y R G B A frame=T' for the output pixel at column X,\n"
         "row Y (row 0 at the bottom) of the frame at time T, values\n"
         "with %.9g (repeatable)",
         nullptr},
        {"timing", nullptr, false, kRender, S::Render, nullptr,
         "print 'ofxhost: time T render MS ms' on stderr for each frame\n"
         "(the render action alone); with CUDA_CPU_TRACE set, also\n"
         "'ofxhost: time T cuda ...': what the render action asked of\n"
         "the CUDA runtime (calls, bytes by direction, launches,\n"
         "synchronisations, allocations and frees)",
         nullptr},
        {"instances", "N", false, kRender, S::Render, nullptr,
         "render every frame on N instances side by side (at once\n"
         "unless the plug-in declares its renders unsafe) and fail when\n"
         "their pixels differ; files and probes come from the first",
         nullptr},
        {"no-identity", nullptr, false, kRender, S::Render, nullptr, "do not ask is-identity before rendering",
         nullptr},
        {"interactive", nullptr, false, kRender, S::Render, nullptr,
         "flag the renders as interactive (sequential is set for --frames)", nullptr},
        {"overlay", "FILE", false, kRender, S::Render, nullptr,
         "also write the frame as a .png with the plug-in's overlay\n"
         "drawn over it (one draw action at the frame's time, pixel\n"
         "scale 1 / --scale): lines, strips, loops and ellipses as\n"
         "outlines, rectangles and polygons filled, text in a 5x7\n"
         "pixel font; needs an overlay interact, one frame",
         nullptr},
        {"trace", "FILE", false, kRender, S::Render, nullptr,
         "write the host's trace (parameter writes, messages …) as JSON", nullptr},

        // Host options, in the order of the help's "Host options" section.
        {"host", "NAME", false, kPluginCommands, S::Host, nullptr,
         "host name reported to the plug-in (kOfxPropName), e.g.\n"
         "DaVinciResolve, com.autodesk.flame, uk.co.thefoundry.nuke,\n"
         "com.blackmagicdesign.Fusion (default: ofxhost)",
         applyHostName},
        {"host-prop", "NAME=VALUE", true, kPluginCommands, S::Host, nullptr,
         "override any host property; VALUE is a number, text, or a\n"
         "comma list (e.g. OfxImageEffectPropSupportsOverlays=0,\n"
         "OfxImageEffectPropCudaRenderSupported=true)",
         applyHostProp},
        {"reject", "PROP", true, kPluginCommands, S::Host, nullptr,
         "refuse plug-in writes of PROP on descriptors (repeatable)", applyReject},
        {"plugin", "ID|INDEX", false, kPluginCommands, S::Host, nullptr,
         "which plug-in of the binary (default: the first): its index,\n"
         "or its identifier, taking the greatest version of it;\n"
         "ID@MAJOR or ID@MAJOR.MINOR picks another version",
         nullptr},
        {"cuda", nullptr, false, kPluginCommands, S::Host, nullptr,
         "offer CUDA rendering; plug-ins that announce it get images\n"
         "in device memory and a CUDA stream",
         applyCuda},
        {"row-padding", "[CLIP=]BYTES", true, kPluginCommands, S::Host, nullptr,
         "extra bytes after each image row (multiple of 4), for every\n"
         "clip or for one clip (repeatable)",
         applyRowPadding},
        {"top-down", nullptr, false, kPluginCommands, S::Host, nullptr,
         "hand out images stored top row first: the data pointer is\n"
         "the bottom row, the last in memory, with negative row bytes",
         applyTopDown},
        {"input-bounds", "CLIP=X1,Y1,X2,Y2", true, kPluginCommands, S::Host, nullptr,
         "bounds in pixels of an input image other than the frame's;\n"
         "pixels beyond the input's frame repeat its edge (repeatable)",
         applyInputBounds},
        {"rotate-outputs", nullptr, false, kPluginCommands, S::Host, nullptr,
         "a fresh output buffer each frame, never at the previous\n"
         "frame's address (catches plug-ins that keep pointers)",
         applyRotateOutputs},
        {"abort-after", "MS", false, kPluginCommands, S::Host, nullptr,
         "the abort check answers true MS milliseconds into a render", applyAbortAfter},
        {"notify", "nested|deferred", false, kPluginCommands, S::Host, nullptr,
         "when the plug-in writes a parameter, report the change\n"
         "to it inside the write (nested) or after the running\n"
         "action returns (deferred, the default)",
         applyNotify},
        {"threads", "N", false, kPluginCommands, S::Host, nullptr,
         "threads of the multithread suite (default: all cores); render\n"
         "also renders up to N frames of --frames at once on the\n"
         "instance when the plug-in declares itself fully safe",
         applyThreads},
        {"timeout", "SECONDS", false, kPluginCommands & ~kServe, S::Host, nullptr,
         "end the command when it runs longer, naming the action the\n"
         "plug-in was in (exit code 71)",
         applyTimeout},
        {"checked", nullptr, false, kPluginCommands, S::Host, nullptr,
         "run kernels in the CPU CUDA runtime's checked mode: every\n"
         "texture, surface and device-buffer access is checked and the\n"
         "first bad one fails its launch with a report on stderr\n"
         "(the same as CUDA_CPU_CHECKED=1)",
         applyChecked},
        {"host-profile", "strict|lenient", false, kPluginCommands, S::Host, nullptr,
         "strict: only the core properties are known, optional\n"
         "suites are left out, mistyped writes fail loudly (every\n"
         "rule and the core set: 'ofxhost render --help')",
         applyHostProfile},
        {"frame-rate", "FPS", false, kPluginCommands, S::Host, nullptr,
         "frames per second of the project, the clips and the effect\n"
         "(OfxImageEffectPropFrameRate; default 24)",
         applyFrameRate},
        {"no-suite", "NAME", true, kPluginCommands, S::Host, nullptr,
         "fetchSuite answers null for suite NAME (repeatable)", applyNoSuite},
        {"unknown-prop", "NAME", true, kPluginCommands, S::Host, nullptr,
         "answer kOfxStatErrUnknown for property NAME on every\n"
         "object (repeatable)",
         applyUnknownProp},

        // Serve, in the order of 'ofxhost serve --help'.
        {"port", "N", false, kServe, S::Serve, nullptr,
         "port to listen on (default 8765, else a free one; 0 picks a\n"
         "free one)",
         nullptr},
        {"bind", "ADDR", false, kServe, S::Serve, nullptr,
         "address to listen on (default 127.0.0.1: this machine only)", nullptr},
        {"watch", "DIR", true, kServe, S::Serve, nullptr,
         "rebuild the bundle when a file under DIR changes and reload\n"
         "the plug-in, keeping parameter values whose names still match\n"
         "(repeatable; uses ofxhost-watch)",
         nullptr},
        {"build", "BUILD_DIR", false, kServe, S::Serve, nullptr,
         "the build folder --watch builds (default: the configured\n"
         "build folder the bundle lies in)",
         nullptr},
        {"target", "TARGET", false, kServe, S::Serve, nullptr, "the target --watch builds (default: all)", nullptr},
        {"render-timeout", "SECONDS", false, kServe, S::Serve, nullptr,
         "how long one plug-in action may take before the plug-in is\n"
         "stopped and restarted (default 20)",
         nullptr},
        {"page-dir", "DIR", false, kServe, S::Serve, nullptr,
         "serve the page's files from DIR instead of the copies built\n"
         "into ofxhost (for working on the page)",
         nullptr},

        // Montage: described in its usage line.
        {"columns", "N", false, kMontage, S::None, nullptr, "tiles per row (default 4)", nullptr},
        {"labels", "a,b,...", false, kMontage, S::None, nullptr, "a label under each tile", nullptr},

        // Compare: described in its usage line.
        {"tolerance", "T", false, kCompare, S::None, nullptr, "largest difference still the same (default 0)", nullptr},
        {"diff", "FILE", false, kCompare, S::None, nullptr, "write a picture of the differences", nullptr},
    };
    return table;
}

// Sorts the options one command accepts into two sets by whether the row has a value name. For
// render, "size" goes to withValue and "timing" to flags. Names are stored without dashes, as in
// the table.
OptionSpec optionsFor(Command command) {
    OptionSpec spec;
    for (const OptionDecl& o : optionTable()) {
        if (!(o.commands & commandBit(command))) continue;
        (o.valueName ? spec.withValue : spec.flags).insert(o.name);
    }
    return spec;
}

// Prints each row that is in the section, has help and accepts the command. The row starts with
// two spaces and the left column: the usage line, or "--name VALUE". It is padded to kHelpColumn,
// followed by the help text, and each continuation line is indented to the same column.
std::string optionHelp(HelpSection section, Command command) {
    // Help starts in this column; a longer left column puts it on the next line.
    constexpr size_t kHelpColumn = 26;
    std::string out;
    for (const OptionDecl& o : optionTable()) {
        if (o.section != section || !o.help || !(o.commands & commandBit(command))) continue;
        std::string left =
            o.usage ? o.usage
                    : std::string("--") + o.name + (o.valueName ? " " : "") + (o.valueName ? o.valueName : "");
        out += "  " + left;
        // For example, "--size WxH" is 10 characters, so column is 12 and 14 spaces pad it to 26.
        // "--input-bounds CLIP=X1,Y1,X2,Y2" is 31 characters, so column 33 reaches the limit and
        // the help starts on the next line after 26 spaces.
        size_t column = 2 + left.size();
        // Using >= means a left column ending exactly at 26 also moves the help down, so help on
        // the same line always has at least one space before it.
        if (column >= kHelpColumn) {
            out += "\n";
            column = 0;
        }
        out.append(kHelpColumn - column, ' ');
        // Copies the help one character at a time and adds 26 spaces after each newline so wrapped
        // lines line up. The newline after the loop ends the entry.
        for (const char* c = o.help; *c; ++c) {
            out += *c;
            if (*c == '\n') out.append(kHelpColumn, ' ');
        }
        out += "\n";
    }
    return out;
}

// Walks the table in its own order, not command-line order, and applies only rows that have an
// apply function and are present in args. Repeatable rows get each value in turn through all();
// the others get the single value from get(). It stops at the first failure, leaving error set and
// host holding whatever was applied before it.
bool hostOptionsFrom(const ParsedArgs& args, HostOptions& host, std::string& error) {
    for (const OptionDecl& o : optionTable()) {
        if (!o.apply || !args.has(o.name)) continue;
        if (o.repeatable) {
            for (const std::string& v : args.all(o.name))
                if (!o.apply(v, host, error)) return false;
        } else if (!o.apply(args.get(o.name), host, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace ofxhost
