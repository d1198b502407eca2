/*
 * Implements the render command, checking every option before the bundle loads. It then creates
 * one or more instances, sets parameters on them and renders either one time or a frame range in
 * batches. renderBatch spreads each batch over threads as the plug-in's declared render thread
 * safety allows. Every instance's output must match instance 1's pixel for pixel, and only
 * instance 1's frame is written, probed and used for the overlay. Sequence end and destroy then
 * run on every instance, and the trace file is written last. Exit code 1 means bad input or a
 * write failure, and 2 means a plug-in action failed.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "host/CoreProperties.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/Options.h"
#include "host/ImageIO.h"
#include "host/JsonOutput.h"
#include "host/Instance.h"
#include "host/InstanceSetup.h"
#include "host/Limits.h"
#include "host/OverlayRaster.h"
#include "host/ParamValue.h"
#include "host/Session.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace ofxhost {

namespace {

// FILE for one frame of a sequence: '#' runs become the zero-padded frame
// number; without them ".NNNN" goes before the extension.
std::string framePath(const std::string& pattern, int frame) {
    // For example, "out.##.exr" at frame 7 gives "out.07.exr", and "render.exr" gives
    // "render.0007.exr". "dir.v2/out" gives "dir.v2/out.0007" because its last dot comes before
    // the last slash. Only the first run of '#' is replaced.
    const auto first = pattern.find('#');
    char num[32];
    if (first != std::string::npos) {
        size_t last = first;
        while (last < pattern.size() && pattern[last] == '#') ++last;
        // The run length is only a minimum width, so frame 123 in "##" prints in full as "123".
        std::snprintf(num, sizeof num, "%0*d", static_cast<int>(last - first), frame);
        return pattern.substr(0, first) + num + pattern.substr(last);
    }
    std::snprintf(num, sizeof num, ".%04d", frame);
    const auto dot = pattern.find_last_of('.');
    const auto slash = pattern.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return pattern + num;
    return pattern.substr(0, dot) + num + pattern.substr(dot);
}

std::string probeLine(const ImageBuffer& img, int x, int y, double time) {
    const Pixel p = img.at(x, y);
    char buf[256];
    // Prints "x y r g b a frame=time" with nine significant digits. The caller has already checked
    // that the point lies inside the image.
    std::snprintf(buf, sizeof buf, "%d %d %.9g %.9g %.9g %.9g frame=%.9g", x, y, p.r, p.g, p.b, p.a, time);
    return buf;
}

bool samePixels(const ImageBuffer& a, const ImageBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    // Only width × 4 floats of each row are compared, so any row padding beyond the pixels is
    // ignored. Buffers of different sizes never match.
    const size_t bytes = static_cast<size_t>(a.width()) * 4 * sizeof(float);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), bytes) != 0) return false;
    return true;
}

// Which renders may overlap, from the plug-in's render thread safety: a
// fully safe plug-in renders several frames at once on one instance, an
// instance-safe one one frame at a time per instance, an unsafe one one
// frame at a time in all.
enum class RenderConcurrency { None, PerInstance, Full };

RenderConcurrency concurrencyOf(const std::string& safety) {
    // Any other value, including unknown strings, means one frame at a time in all. The caller
    // supplies instance-safe when the property is missing.
    if (safety == kOfxImageEffectRenderFullySafe) return RenderConcurrency::Full;
    if (safety == kOfxImageEffectRenderInstanceSafe) return RenderConcurrency::PerInstance;
    return RenderConcurrency::None;
}

// Renders frames (requests) on every instance; outcomes[i][f] is instance i's
// frame f. Renders run at once as far as the concurrency allows.
std::vector<std::vector<RenderOutcome>> renderBatch(std::vector<std::unique_ptr<Instance>>& instances,
                                                    const std::vector<RenderRequest>& requests,
                                                    RenderConcurrency concurrency) {
    std::vector<std::vector<RenderOutcome>> outcomes(instances.size(), std::vector<RenderOutcome>(requests.size()));
    // Lanes run one after the other inside, side by side with each other.
    std::vector<std::vector<std::pair<size_t, size_t>>> lanes;
    for (size_t i = 0; i < instances.size(); ++i) {
        for (size_t f = 0; f < requests.size(); ++f) {
            // For example, with 2 instances and 3 frames, Full gives 6 one-render lanes.
            // PerInstance starts a lane at each instance's frame 0, giving 2 lanes of 3. None
            // makes a single lane of all 6.
            if (lanes.empty() || concurrency == RenderConcurrency::Full ||
                (concurrency == RenderConcurrency::PerInstance && f == 0))
                lanes.emplace_back();
            lanes.back().emplace_back(i, f);
        }
    }
    // Each render writes its own preallocated outcomes slot, so threads never share an element and
    // the vector never reallocates.
    auto runLane = [&](const std::vector<std::pair<size_t, size_t>>& lane) {
        for (const auto& [i, f] : lane) outcomes[i][f] = instances[i]->render(requests[f]);
    };
    // A single lane runs on the calling thread. With no requests there are no lanes and no
    // threads, and the outcomes stay empty.
    if (lanes.size() == 1) {
        runLane(lanes.front());
        return outcomes;
    }
    std::vector<std::thread> threads;
    // std::cref passes each lane by reference; lanes is not changed again before the joins.
    for (const auto& lane : lanes) threads.emplace_back(runLane, std::cref(lane));
    for (auto& t : threads) t.join();
    return outcomes;
}

// The images the host holds per instance and frame: each clip's image and
// the copy handed to the plug-in, with the output's copy; the largest of the
// frame and the --input-bounds sizes, with the largest row padding.
bool imagesFitBudget(Instance& instance, const LayoutOptions& layout, int width, int height, int instances,
                     int framesAtOnce, std::string& error) {
    int padding = layout.rowPadding;
    // The largest row padding, whether the default or any clip's own, is used for every image.
    for (const auto& [clip, pad] : layout.clipRowPadding) padding = std::max(padding, pad);
    int w = width, h = height;
    const char* option = padding > 0 ? "--size with --row-padding" : "--size";
    for (const auto& [clip, b] : layout.inputBounds) {
        // With padding 0, imageBytes compares only the raw image sizes. Whichever input bounds are
        // largest replace the frame size, and option names the flag to blame in the error.
        if (imageBytes(b[2] - b[0], b[3] - b[1], 0) > imageBytes(w, h, 0)) {
            w = b[2] - b[0];
            h = b[3] - b[1];
            option = "--input-bounds";
        }
    }
    // For example, 1 clip, 2 instances and 4 frames at once give 2 × 2 × 2 × 4 = 32 images.
    const std::uint64_t images = 2 * (static_cast<std::uint64_t>(instance.effect().clips.size()) + 1) *
                                 static_cast<std::uint64_t>(instances) * static_cast<std::uint64_t>(framesAtOnce);
    return withinImageBudget(option, w, h, padding, images, error);
}

// Asks the instance's overlay interact to draw over the rendered frame, as a
// viewer showing it at the render scale would, and writes the frame with the
// recorded draw calls painted on it.
bool writeOverlayImage(Instance& instance, const ImageBuffer& frame, double time, double scale, const std::string& path,
                       PngMode pngMode, std::string& error) {
    Trace& trace = instance.host().trace();
    // Marking the trace first lets trace.since(mark, "draw") pick up only the draw calls made by
    // this overlay draw.
    const size_t mark = trace.mark();
    // The pixel scale is the inverse of the render scale, so --scale 0.5 gives 2 screen units per
    // pixel.
    const double pixelScale[2] = {1.0 / scale, 1.0 / scale};
    const ActionResult r = instance.overlayDraw(time, pixelScale);
    // A missing-host-feature status that was not thrown is taken to mean the plug-in has no
    // interact. kOfxStatReplyDefault is accepted like OK.
    if (r.status == kOfxStatErrMissingHostFeature && !r.threw)
        return error = "--overlay: the plug-in has no overlay interact", false;
    if (r.status != kOfxStatOK && r.status != kOfxStatReplyDefault)
        return error = describeFailure("--overlay: overlay draw", r), false;
    // Painting goes into picture, never into the const frame already written.
    ImageBuffer picture = frame.withLayout(0, false);
    rasteriseDrawCalls(trace.since(mark, "draw"), scale, picture);
    return writeImage(path, picture, error, pngMode);
}

}  // namespace

int commandRender(const Args& args, std::ostream& out, std::ostream& err) {
    const OptionSpec accepted = optionsFor(Command::Render);
    ParsedArgs parsed;
    std::string error;
    // fail prints the message with the command prefix and returns the code, so each check can
    // simply return fail(...).
    auto fail = [&](const std::string& msg, int code) {
        err << "ofxhost render: " << msg << "\n";
        return code;
    };
    if (!parseArgs(args, accepted, parsed, error)) return fail(error, 1);
    if (parsed.has("help")) {
        out << commandHelp(Command::Render);
        return 0;
    }
    if (parsed.positional.size() != 1) return fail("expected one BUNDLE (see ofxhost render --help)", 1);
    const std::string output = parsed.get("output");
    if (output.empty()) return fail("--output FILE is required", 1);
    const std::string ext = fileExtension(output);
    // The extension alone decides the output format.
    if (ext != "exr" && ext != "png") return fail("--output must end in .exr or .png, got '" + output + "'", 1);
    PngMode pngMode = PngMode::Checker;
    if (parsed.has("png") && !parsePngMode(parsed.get("png"), pngMode))
        return fail("--png needs checker or raw, got '" + parsed.get("png") + "'", 1);

    HostOptions options;
    if (!hostOptionsFrom(parsed, options, error)) return fail(error, 1);

    // Everything the command line says is checked before the plug-in loads.
    int width = 0, height = 0;
    if (parsed.has("size") && !parseSize(parsed.get("size"), width, height))
        return fail("--size needs WxH with positive numbers up to " + std::to_string(kMaxImageSide) + ", got " +
                        quoteValue(parsed.get("size")),
                    1);
    std::map<std::string, std::string> inputs;
    if (!parseInputSpecs(parsed.all("input"), inputs, error)) return fail(error, 1);
    double first = 0, last = 0;
    // With neither --time nor --frames, first and last stay 0, so a single frame renders at time
    // 0.
    const bool sequence = parsed.has("frames");
    if (sequence && parsed.has("time")) return fail("use either --time or --frames", 1);
    if (sequence && !parseFrameRange(parsed.get("frames"), first, last))
        return fail("--frames needs A:B with A <= B, got " + quoteValue(parsed.get("frames")), 1);
    if (parsed.has("time")) {
        if (!parseDouble(parsed.get("time"), first))
            return fail("--time needs a number, got " + quoteValue(parsed.get("time")), 1);
        last = first;
    }
    double scale = 1.0;
    // The scale must lie above 0 and at most 16.
    if (parsed.has("scale") && (!parseDouble(parsed.get("scale"), scale) || scale <= 0 || scale > 16))
        return fail("--scale needs a number above 0, got " + quoteValue(parsed.get("scale")), 1);
    RenderRequest request;
    request.scaleX = request.scaleY = scale;
    request.checkIdentity = !parsed.has("no-identity");
    request.interactive = parsed.has("interactive");
    if (parsed.has("window")) {
        const auto parts = splitString(parsed.get("window"), ',');
        bool ok = parts.size() == 4;
        // Parsing stops at the first part that is not an integer.
        for (size_t i = 0; ok && i < 4; ++i) ok = parseInt(parts[i], request.window[i]);
        if (!ok || request.window[2] <= request.window[0] || request.window[3] <= request.window[1])
            return fail("--window needs X1,Y1,X2,Y2 with X1 < X2 and Y1 < Y2", 1);
        request.hasWindow = true;
    }
    int instanceCount = 1;
    if (parsed.has("instances") &&
        (!parseInt(parsed.get("instances"), instanceCount) || instanceCount < 1 || instanceCount > 64))
        return fail("--instances needs 1 to 64, got " + quoteValue(parsed.get("instances")), 1);
    const std::string overlayPath = parsed.get("overlay");
    if (parsed.has("overlay") && fileExtension(overlayPath) != "png")
        return fail("--overlay must end in .png, got " + quoteValue(overlayPath), 1);
    if (parsed.has("overlay") && sequence) return fail("--overlay draws one frame: use --time, not --frames", 1);
    const bool timing = parsed.has("timing");
    std::vector<std::pair<int, int>> probes;
    for (const auto& p : parsed.all("probe")) {
        int x, y;
        if (!parseIntPair(p, x, y)) return fail("--probe needs X,Y, got " + quoteValue(p), 1);
        probes.emplace_back(x, y);
    }
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& nv : parsed.all("param")) {
        const auto eq = nv.find('=');
        // Splitting happens at the first '=', so a value may itself contain '='. An empty name is
        // rejected, but an empty value is allowed.
        if (eq == std::string::npos || eq == 0) return fail("--param needs NAME=VALUE, got " + quoteValue(nv), 1);
        params.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
    }
    if (!chooseFrameSize(inputs, width, height, error)) return fail(error, 1);
    // Even with --threads at 0 or below, at least one frame makes up a batch.
    const int batch = std::max(1, options.threads);

    Session session;
    if (!session.open(parsed.positional[0], parsed.get("plugin"), options, error))
        return fail(error, session.actionFailed() ? 2 : 1);
    std::string context;
    if (!session.chooseContext(parsed.get("context"), context, error)) return fail(error, 1);
    if (!session.describeContext(context, error)) return fail(error, 2);

    const RenderConcurrency concurrency = concurrencyOf(session.plugin().descriptor()->props.getString(
        kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderInstanceSafe));
    std::vector<std::unique_ptr<Instance>> instances;
    for (int k = 0; k < instanceCount; ++k) {
        instances.push_back(std::make_unique<Instance>(session.plugin(), context));
        Instance& instance = *instances.back();
        instance.setProjectSize(width, height);
        // Images are made only once the budget is known to hold them all.
        if (k == 0 && !imagesFitBudget(instance, options.layout, width, height, instanceCount,
                                       concurrency == RenderConcurrency::Full ? batch : 1, error))
            return fail(error, 1);
        if (!bindInputs(instance, inputs, error)) return fail("--input: " + error, 1);
        if (!checkLayoutClips(instance, error)) return fail(error, 1);
        // Parameters are checked before the instance exists so that a typo costs nothing.
        for (const auto& nv : params) {
            Param* p = instance.effect().params.find(nv.first);
            if (!p) return fail("--param: unknown parameter " + quoteValue(nv.first), 1);
            // Text parameters, parameters with components and push buttons pass; any other type is
            // refused.
            if (!p->kind.text && p->kind.components == 0 && p->type != kOfxParamTypePushButton)
                return fail("--param: parameter " + quoteValue(nv.first) + " (" + shortParamType(p->type) +
                                ") has no value to set",
                            1);
        }
    }
    // The host time is set to the first frame before create runs.
    session.host().time = first;
    session.host().timeFirst = first;
    session.host().timeLast = last;
    ActionResult r;
    for (auto& instance : instances) {
        r = instance->create();
        if (!r.ok()) return fail(describeFailure("create instance", r), 2);
        for (const auto& nv : params) {
            Param* p = instance->effect().params.find(nv.first);
            // Values are set on each instance after it is created, each followed by a user-edited
            // change action at the first time. Only a thrown change aborts the command; a failing
            // status does not.
            if (!setParamFromText(*p, nv.second, first, error)) return fail("--param: " + error, 1);
            r = instance->changeParam(nv.first, kOfxChangeUserEdited, first);
            if (r.threw) return fail(describeFailure("instance changed (" + nv.first + ")", r), 2);
        }
    }

    int rc = 0;
    const long long frames = frameCount(first, last);
    if (sequence) {
        for (auto& instance : instances) {
            r = instance->beginSequence(first, last, request.interactive);
            if (!r.ok()) return fail(describeFailure("begin sequence render", r), 2);
        }
    }
    // Frames rendered at once on one instance (--threads, fully safe plug-ins).
    const long long frameBatch = concurrency == RenderConcurrency::Full ? batch : 1;
    if (options.threads > 1 && sequence && concurrency != RenderConcurrency::Full)
        err << "ofxhost: the plug-in does not declare itself fully safe: one frame at a time per instance\n";
    std::vector<RenderRequest> requests;
    for (long long i = 0; i < frames && rc == 0; i += frameBatch) {
        requests.clear();
        for (long long k = i; k < std::min(frames, i + frameBatch); ++k) {
            // Frame times step by 1 from first, so --frames 10:12 renders times 10, 11 and 12.
            request.time = first + k;
            request.sequential = sequence;
            if (sequence) err << "ofxhost: frame " << (k + 1) << "/" << frames << " (time " << request.time << ")\n";
            requests.push_back(request);
        }
        auto outcomes = renderBatch(instances, requests, concurrency);
        for (size_t f = 0; f < requests.size() && rc == 0; ++f) {
            const double time = requests[f].time;
            // Instance 1's outcome is the one reported and written, and every other instance must
            // match it.
            const RenderOutcome& o = outcomes[0][f];
            for (size_t k = 0; k < instances.size() && rc == 0; ++k) {
                const RenderOutcome& ok = outcomes[k][f];
                const std::string who = instances.size() > 1 ? " on instance " + std::to_string(k + 1) : "";
                // For each instance, the error text is checked first, then the action result, then
                // the pixel match. The first failure stops all further frames.
                if (!ok.error.empty())
                    rc = fail(ok.error + who, 2);
                else if (!ok.result.ok())
                    rc = fail(describeFailure("render at time " + std::to_string(time) + who, ok.result), 2);
                else if (k > 0 && !samePixels(ok.output, o.output))
                    rc = fail("instance " + std::to_string(k + 1) + " rendered other pixels than instance 1 at time " +
                                  std::to_string(time),
                              2);
            }
            if (rc) break;
            if (timing) {
                char ms[64];
                std::snprintf(ms, sizeof ms, "%.3f", o.renderMs);
                err << "ofxhost: time " << time << " render " << ms << " ms\n";
                if (!o.cudaTrace.empty()) err << "ofxhost: time " << time << " cuda " << o.cudaTrace << "\n";
            }
            if (o.identity)
                err << "ofxhost: the plug-in is an identity at time " << time << ": passing clip '" << o.identityClip
                    << "' through\n";
            if (o.unreleasedImages)
                err << "ofxhost: warning: the plug-in did not release " << o.unreleasedImages << " image(s)\n";
            // A sequence names each file from the time cut to an int, so time 10 with "out.exr"
            // writes "out.0010.exr". A single frame writes to the output path unchanged.
            const std::string file = sequence ? framePath(output, static_cast<int>(time)) : output;
            if (!writeImage(file, o.output, error, pngMode)) {
                rc = fail(error, 1);
                break;
            }
            // The overlay is drawn on instance 1 after the frame is written. Only single-frame
            // renders get here, because --overlay with --frames is refused earlier.
            if (!overlayPath.empty() &&
                !writeOverlayImage(*instances[0], o.output, time, scale, overlayPath, pngMode, error)) {
                rc = fail(error, 2);
                break;
            }
            for (const auto& [x, y] : probes) {
                // An out-of-range probe fails with code 1; break leaves only the probe loop, but
                // the nonzero rc stops the outer loops.
                if (x < 0 || y < 0 || x >= o.output.width() || y >= o.output.height()) {
                    rc =
                        fail("probe " + std::to_string(x) + "," + std::to_string(y) + " is outside the " +
                                 std::to_string(o.output.width()) + "x" + std::to_string(o.output.height()) + " output",
                             1);
                    break;
                }
                out << probeLine(o.output, x, y, time) << "\n";
            }
        }
    }
    // Cleanup runs on every instance even after a failure. Its own errors are reported only when
    // nothing had failed before.
    for (auto& instance : instances) {
        if (sequence) {
            ActionResult e = instance->endSequence(first, last, request.interactive);
            if (rc == 0 && !e.ok()) rc = fail(describeFailure("end sequence render", e), 2);
        }
        ActionResult d = instance->destroy();
        if (rc == 0 && !d.ok()) rc = fail(describeFailure("destroy instance", d), 2);
    }
    if (parsed.has("trace")) {
        std::ofstream f(parsed.get("trace"));
        f << jsonText(session.host().trace().all(), 2) << "\n";
        // A failed trace write is reported only when rc is still 0, since fail runs only in that
        // branch.
        if (!f) rc = rc ? rc : fail("cannot write trace file '" + parsed.get("trace") + "'", 1);
    }
    return rc;
}

}  // namespace ofxhost
