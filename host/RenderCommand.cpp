#include <cstdio>
#include <fstream>
#include <map>

#include "host/CoreProperties.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ImageIO.h"
#include "host/Instance.h"
#include "host/InstanceSetup.h"
#include "host/ParamValue.h"
#include "host/Session.h"
#include "ofxParam.h"

namespace ofxhost {

namespace {

// FILE for one frame of a sequence: '#' runs become the zero-padded frame
// number; without them ".NNNN" goes before the extension.
std::string framePath(const std::string& pattern, int frame) {
    const auto first = pattern.find('#');
    char num[32];
    if (first != std::string::npos) {
        size_t last = first;
        while (last < pattern.size() && pattern[last] == '#') ++last;
        std::snprintf(num, sizeof num, "%0*d", static_cast<int>(last - first), frame);
        return pattern.substr(0, first) + num + pattern.substr(last);
    }
    std::snprintf(num, sizeof num, ".%04d", frame);
    const auto dot = pattern.find_last_of('.');
    const auto slash = pattern.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return pattern + num;
    return pattern.substr(0, dot) + num + pattern.substr(dot);
}

std::string probeLine(const ImageBuffer& img, int x, int y) {
    const Pixel p = img.at(x, y);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%d %d %.9g %.9g %.9g %.9g", x, y, p.r, p.g, p.b, p.a);
    return buf;
}

}  // namespace

int commandRender(const Args& args, std::ostream& out, std::ostream& err) {
    OptionSpec accepted = hostOptionSpec();
    accepted.withValue.insert(
        {"output", "context", "size", "input", "param", "time", "frames", "probe", "scale", "window", "trace"});
    accepted.flags.insert({"no-identity", "interactive"});
    ParsedArgs parsed;
    std::string error;
    auto fail = [&](const std::string& msg, int code) {
        err << "ofxhost render: " << msg << "\n";
        return code;
    };
    if (!parseArgs(args, accepted, parsed, error)) return fail(error, 1);
    if (parsed.has("help")) {
        out << kRenderHelp << strictProfileHelp();
        return 0;
    }
    if (parsed.positional.size() != 1) return fail("expected one BUNDLE (see ofxhost render --help)", 1);
    const std::string output = parsed.get("output");
    if (output.empty()) return fail("--output FILE is required", 1);
    const std::string ext = fileExtension(output);
    if (ext != "exr" && ext != "png") return fail("--output must end in .exr or .png, got '" + output + "'", 1);

    HostOptions options;
    if (!hostOptionsFrom(parsed, options, error)) return fail(error, 1);

    // Everything the command line says is checked before the plug-in loads.
    int width = 0, height = 0;
    if (parsed.has("size") && !parseSize(parsed.get("size"), width, height))
        return fail("--size needs WxH with positive numbers, got '" + parsed.get("size") + "'", 1);
    std::map<std::string, std::string> inputs;
    if (!parseInputSpecs(parsed.all("input"), inputs, error)) return fail(error, 1);
    double first = 0, last = 0;
    const bool sequence = parsed.has("frames");
    if (sequence && parsed.has("time")) return fail("use either --time or --frames", 1);
    if (sequence && !parseFrameRange(parsed.get("frames"), first, last))
        return fail("--frames needs A:B with A <= B, got '" + parsed.get("frames") + "'", 1);
    if (parsed.has("time")) {
        if (!parseDouble(parsed.get("time"), first))
            return fail("--time needs a number, got '" + parsed.get("time") + "'", 1);
        last = first;
    }
    double scale = 1.0;
    if (parsed.has("scale") && (!parseDouble(parsed.get("scale"), scale) || scale <= 0 || scale > 16))
        return fail("--scale needs a number above 0, got '" + parsed.get("scale") + "'", 1);
    RenderRequest request;
    request.scaleX = request.scaleY = scale;
    request.checkIdentity = !parsed.has("no-identity");
    request.interactive = parsed.has("interactive");
    if (parsed.has("window")) {
        const auto parts = splitString(parsed.get("window"), ',');
        bool ok = parts.size() == 4;
        for (size_t i = 0; ok && i < 4; ++i) ok = parseInt(parts[i], request.window[i]);
        if (!ok || request.window[2] <= request.window[0] || request.window[3] <= request.window[1])
            return fail("--window needs X1,Y1,X2,Y2 with X1 < X2 and Y1 < Y2", 1);
        request.hasWindow = true;
    }
    std::vector<std::pair<int, int>> probes;
    for (const auto& p : parsed.all("probe")) {
        int x, y;
        if (!parseIntPair(p, x, y)) return fail("--probe needs X,Y, got '" + p + "'", 1);
        probes.emplace_back(x, y);
    }
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& nv : parsed.all("param")) {
        const auto eq = nv.find('=');
        if (eq == std::string::npos || eq == 0) return fail("--param needs NAME=VALUE, got '" + nv + "'", 1);
        params.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    }
    if (!chooseFrameSize(inputs, width, height, error)) return fail(error, 1);

    Session session;
    if (!session.open(parsed.positional[0], parsed.get("plugin"), options, error))
        return fail(error, session.actionFailed() ? 2 : 1);
    std::string context;
    if (!session.chooseContext(parsed.get("context"), context, error)) return fail(error, 1);
    if (!session.describeContext(context, error)) return fail(error, 2);

    Instance instance(session.plugin(), context);
    instance.setProjectSize(width, height);
    if (!bindInputs(instance, inputs, error)) return fail(error, 1);
    // Parameters are checked before the instance exists so that a typo costs nothing.
    for (const auto& nv : params) {
        Param* p = instance.effect().params.find(nv.first);
        if (!p) return fail("unknown parameter '" + nv.first + "'", 1);
        if (!p->kind.text && p->kind.components == 0 && p->type != kOfxParamTypePushButton)
            return fail("parameter '" + nv.first + "' (" + shortParamType(p->type) + ") has no value to set", 1);
    }
    session.host().time = first;
    session.host().timeFirst = first;
    session.host().timeLast = last;
    ActionResult r = instance.create();
    if (!r.ok()) return fail(describeFailure("create instance", r), 2);
    for (const auto& nv : params) {
        Param* p = instance.effect().params.find(nv.first);
        if (!setParamFromText(*p, nv.second, first, error)) return fail(error, 1);
        r = instance.changeParam(nv.first, kOfxChangeUserEdited, first);
        if (r.threw) return fail(describeFailure("instance changed (" + nv.first + ")", r), 2);
    }

    int rc = 0;
    const int frames = static_cast<int>(last - first) + 1;
    if (sequence) {
        r = instance.beginSequence(first, last, request.interactive);
        if (!r.ok()) return fail(describeFailure("begin sequence render", r), 2);
    }
    for (int i = 0; i < frames; ++i) {
        request.time = first + i;
        request.sequential = sequence;
        if (sequence) err << "ofxhost: frame " << (i + 1) << "/" << frames << " (time " << request.time << ")\n";
        RenderOutcome o = instance.render(request);
        if (!o.error.empty()) {
            rc = fail(o.error, 2);
            break;
        }
        if (!o.result.ok()) {
            rc = fail(describeFailure("render at time " + std::to_string(request.time), o.result), 2);
            break;
        }
        if (o.identity)
            err << "ofxhost: the plug-in is an identity at time " << request.time << ": passing clip '"
                << o.identityClip << "' through\n";
        if (o.unreleasedImages)
            err << "ofxhost: warning: the plug-in did not release " << o.unreleasedImages << " image(s)\n";
        const std::string file = sequence ? framePath(output, static_cast<int>(request.time)) : output;
        if (!writeImage(file, o.output, error)) {
            rc = fail(error, 1);
            break;
        }
        for (const auto& [x, y] : probes) {
            if (x < 0 || y < 0 || x >= o.output.width() || y >= o.output.height()) {
                rc = fail("probe " + std::to_string(x) + "," + std::to_string(y) + " is outside the " +
                              std::to_string(o.output.width()) + "x" + std::to_string(o.output.height()) + " output",
                          1);
                break;
            }
            out << probeLine(o.output, x, y) << "\n";
        }
        if (rc) break;
    }
    if (sequence) {
        ActionResult e = instance.endSequence(first, last, request.interactive);
        if (rc == 0 && !e.ok()) rc = fail(describeFailure("end sequence render", e), 2);
    }
    ActionResult d = instance.destroy();
    if (rc == 0 && !d.ok()) rc = fail(describeFailure("destroy instance", d), 2);
    if (parsed.has("trace")) {
        std::ofstream f(parsed.get("trace"));
        f << session.host().trace().all().dump(2) << "\n";
        if (!f) rc = rc ? rc : fail("cannot write trace file '" + parsed.get("trace") + "'", 1);
    }
    return rc;
}

}  // namespace ofxhost
