/*
 * Answers the worker's requests against one plug-in instance. open loads and describes the
 * plug-in, picks the context and frame size, builds an instance that is not yet created, and sets
 * the host's time range. Only the "start" request creates the instance. handle wraps dispatch in
 * exception handlers and attaches the plug-in messages gathered from the host trace to each reply.
 * Requests other than start and quit are refused until the instance is alive. The param and
 * interact handlers compare parameter records taken before and after the plug-in action to report
 * which parameters changed.
 */
#include "host/serve/WorkerService.h"

#include <cstdio>
#include <utility>

#include "host/InstanceSetup.h"
#include "host/KeySymbols.h"
#include "host/ParamValue.h"
#include "host/Plugin.h"
#include "host/Preview.h"
#include "host/ScriptReader.h"
#include "host/serve/ParamRecords.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxParam.h"

namespace ofxhost::serve {

namespace {

using nlohmann::json;

// The failure shape every handler returns; status 400 means a bad request and 500 a failure in the
// plug-in or host.
json failure(int status, const std::string& error) { return {{"ok", false}, {"status", status}, {"error", error}}; }

// %g keeps at most six significant digits: 12.5 gives "12.5", 3 gives "3", and 1000000 gives
// "1e+06".
std::string timeText(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", t);
    return buf;
}

// The reply to an interact event when the plug-in has no interact.
json notHandled() { return {{"ok", true}, {"handled", false}, {"params", json::array()}, {"redraw", false}}; }

// The OpenFX action for a page's event name, or null.
const char* actionFor(const std::string& name, const char* down, const char* other, const char* up,
                      const char* otherName) {
    // "down" and "up" are shared by pen and key events; the third name depends on the caller
    // ("move" for pen, "repeat" for key), and any other name gives null, which callers turn into a
    // 400.
    if (name == "down") return down;
    if (name == "up") return up;
    if (name == otherName) return other;
    return nullptr;
}

}  // namespace

WorkerService::~WorkerService() {
    // Only an instance that was built and is still alive is destroyed.
    if (instance_ && instance_->alive()) instance_->destroy();
}

// The steps run in order, and the first failure stops with its error; pluginFailed later tells a
// plug-in failure from a bad command line.
bool WorkerService::open(const ServeOptions& options, std::string& error) {
    options_ = options;
    if (!session_.open(options.bundle, options.plugin, options.host, error)) return false;
    if (!session_.chooseContext(options.context, context_, error)) return false;
    if (!session_.describeContext(context_, error)) return false;
    int width = options.width, height = options.height;
    // A width or height of 0 asks chooseFrameSize to take the size from a file input, falling back
    // to the given defaults.
    if (!chooseFrameSize(options.inputs, width, height, error, kDefaultWidth, kDefaultHeight)) return false;
    instance_ = std::make_unique<Instance>(session_.plugin(), context_);
    instance_->setProjectSize(width, height);
    if (!bindInputs(*instance_, options.inputs, error)) return error = "--input: " + error, false;
    if (!checkLayoutClips(*instance_, error)) return false;
    Host& host = session_.host();
    // The host clock starts at the first frame of the time slider's range.
    host.time = options.first;
    host.timeFirst = options.first;
    host.timeLast = options.last;
    return true;
}

json WorkerService::handle(const json& request, std::string& block) {
    // The block is cleared first so that a reply without pixels carries none left over from an
    // earlier request.
    block.clear();
    json reply;
    try {
        // A missing "op" becomes "", which gets a 500 before the instance is created and a 400
        // "unknown request" after. handle needs a successful open, since dispatch reaches through
        // instance_.
        reply = dispatch(request.value("op", ""), request, block);
    } catch (const nlohmann::json::exception& e) {
        // A request field of a shape no check caught.
        reply = failure(400, std::string("bad request: ") + e.what());
    } catch (const std::exception& e) {
        reply = failure(500, std::string("the host failed: ") + e.what());
    }
    // Messages are gathered after every request, failed ones too. Clearing the trace keeps the
    // next request from seeing them again.
    Trace& trace = session_.host().trace();
    messages_.take(trace.since(0, "message"));
    trace.clear();
    // std::exchange empties the recent list, so each message goes out in exactly one reply; the
    // persistent one is repeated in every reply.
    reply["messages"] = std::exchange(messages_.recent, json::array());
    reply["persistent"] = messages_.persistent;
    return reply;
}

json WorkerService::dispatch(const std::string& op, const json& request, std::string& block) {
    if (op == "start") return start(request);
    if (op == "quit") {
        // finished_ makes the worker's loop end right after this reply is written.
        finished_ = true;
        if (instance_->alive()) instance_->destroy();
        return {{"ok", true}};
    }
    // Until "start" succeeds, every other request fails with 500.
    if (!instance_->alive()) return failure(500, "the plug-in's instance is not created");
    if (op == "session") return sessionReply();
    if (op == "param") return setParam(request);
    if (op == "render") return render(request, block);
    if (op == "overlay") return overlay(request);
    if (op == "pen") return pen(request);
    if (op == "key") return key(request);
    if (op == "focus") return focus(request);
    return failure(400, "unknown request '" + op + "'");
}

json WorkerService::start(const json& request) {
    // The instance is created at most once per worker process.
    if (instance_->alive()) return failure(400, "the instance is already created");
    EffectObject& effect = instance_->effect();
    const double time = session_.host().time;
    // Values kept from an earlier run are set before the instance is
    // created, as a host loading a project does; those that no longer fit
    // are left at their defaults.
    json skipped = json::array();
    const auto restore = request.find("restore");
    // Only an object counts as restored values; a missing, null or array "restore" is treated as a
    // first start.
    const bool restoring = restore != request.end() && restore->is_object();
    if (restoring) {
        for (auto it = restore->begin(); it != restore->end(); ++it) {
            std::string error;
            // Each name the plug-in no longer has, or whose value does not fit, goes into skipped
            // with its reason; the rest are set before creation.
            Param* p = effect.params.find(it.key());
            if (!p)
                skipped.push_back({{"name", it.key()}, {"reason", "the plug-in has no such parameter now"}});
            else if (!setParamFromJson(*p, it.value(), time, error))
                skipped.push_back({{"name", it.key()}, {"reason", error}});
        }
    }
    // Creation follows the restored values, so the plug-in sees them as its starting state.
    const ActionResult created = instance_->create();
    if (!created.ok()) return failure(500, describeFailure("create instance", created));
    // The command line's values, as user edits, on the first start only
    // (a restart carries them among the values kept).
    const auto& initial = restoring ? std::vector<std::pair<std::string, std::string>>() : options_.params;
    for (const auto& [name, value] : initial) {
        std::string error;
        Param* p = effect.params.find(name);
        // An unknown --param fails the start with 400, though the instance is already created by
        // then.
        if (!p) return failure(400, "--param: unknown parameter " + quoteValue(name));
        if (!setParamFromText(*p, value, time, error)) return failure(400, "--param: " + error);
        // Each value is followed by a user-edited change action; only a throw fails the request,
        // and other statuses are ignored.
        const ActionResult r = instance_->changeParam(name, kOfxChangeUserEdited, time);
        if (r.threw) return failure(500, describeFailure("instance changed (" + name + ")", r));
    }
    json reply = sessionReply();
    reply["skipped"] = skipped;
    return reply;
}

json WorkerService::sessionReply() {
    Plugin& plugin = session_.plugin();
    const OfxPlugin* raw = plugin.raw();
    EffectObject& effect = instance_->effect();
    // The version is "major.minor" from the raw plug-in struct, and the label falls back to the
    // identifier; the parameter records are read at the host's current time.
    const json session = {
        {"plugin",
         {{"id", plugin.identifier()},
          {"version", std::to_string(raw->pluginVersionMajor) + "." + std::to_string(raw->pluginVersionMinor)},
          {"label", plugin.descriptor()->props.getString(kOfxPropLabel, 0, plugin.identifier())}}},
        {"context", shortContextName(context_)},
        {"size", {instance_->projectWidth(), instance_->projectHeight()}},
        {"pages", pageRecords(effect)},
        {"params", paramRecords(effect, session_.host().time)},
        {"overlay", instance_->hasOverlay()}};
    return {{"ok", true}, {"session", session}};
}

bool WorkerService::readTime(const json& request, double& time, std::string& error) {
    // time is preset to the host's current time before numberField reads the field, which is
    // bounded to plus or minus kMaxScriptTime.
    time = session_.host().time;
    return numberField(request, "time", -kMaxScriptTime, kMaxScriptTime, time, error);
}

json WorkerService::setParam(const json& request) {
    std::string name, error;
    if (!request.contains("name") || !textField(request, "name", name, error))
        return failure(400, "\"name\" must be a parameter's name");
    Param* p = instance_->effect().params.find(name);
    if (!p) return failure(400, "unknown parameter " + quoteValue(name));
    if (!request.contains("value")) return failure(400, "\"value\" is missing");
    // The enabled property defaults to 1, so a parameter without it counts as enabled.
    if (p->props.getInt(kOfxParamPropEnabled, 0, 1) == 0)
        return failure(400, "parameter " + quoteValue(name) + " is disabled");
    double time = 0;
    if (!readTime(request, time, error)) return failure(400, error);
    // The "before" records are taken at the request's time, before the new value is set.
    const json before = paramRecords(instance_->effect(), time);
    if (!setParamFromJson(*p, request["value"], time, error)) return failure(400, error);
    // The host clock moves only after the value has been accepted.
    session_.host().time = time;
    const ActionResult r = instance_->changeParam(name, kOfxChangeUserEdited, time);
    if (r.threw) return failure(500, describeFailure("instance changed (" + name + ")", r));
    json changed = changedRecords(before, paramRecords(instance_->effect(), time));
    bool listed = false;
    // The edited parameter is always reported, even when its record did not change, for example
    // when it is set to its current value.
    for (const json& c : changed) listed = listed || c["name"] == name;
    if (!listed) changed.push_back(paramRecord(*p, time));
    return {{"ok", true}, {"params", changed}};
}

json WorkerService::render(const json& request, std::string& block) {
    std::string error;
    RenderRequest rq;
    if (!readTime(request, rq.time, error)) return failure(400, error);
    rq.interactive = true;
    session_.host().time = rq.time;
    // o.error reports a host-side failure and o.result the plug-in's status; both give a 500.
    const RenderOutcome o = instance_->render(rq);
    if (!o.error.empty()) return failure(500, o.error);
    if (!o.result.ok()) return failure(500, describeFailure("render at time " + timeText(rq.time), o.result));
    // The converted pixels go in the block, and the JSON gives width and height so the server can
    // size them.
    const std::vector<unsigned char> bytes = checkerRgbaBytes(o.output);
    block.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {{"ok", true},
            {"width", o.output.width()},
            {"height", o.output.height()},
            {"renderMs", o.renderMs},
            {"time", rq.time}};
}

json WorkerService::overlay(const json& request) {
    std::string error;
    double time = 0, scale[2];
    if (!readTime(request, time, error)) return failure(400, error);
    if (!pixelScaleField(request, scale)) return failure(400, "\"pixelScale\" must be a number or [sx, sy]");
    json reply = {{"ok", true}, {"calls", json::array()}, {"pixelScale", {scale[0], scale[1]}}};
    // Without an overlay the reply is a success with no draw calls, and no action runs.
    if (!instance_->hasOverlay()) return reply;
    Trace& trace = session_.host().trace();
    // The mark limits the reply to the draw calls recorded during this action.
    const size_t mark = trace.mark();
    const ActionResult r = instance_->overlayDraw(time, scale);
    if (!r.ok()) return failure(500, describeFailure("overlay draw", r));
    reply["calls"] = trace.since(mark, "draw");
    return reply;
}

json WorkerService::interactReply(const ActionResult& r, const json& before) {
    // A throw, or a result that is not ok with a status other than ReplyDefault or Failed, is a
    // 500. ReplyDefault and Failed mean the event was not handled, and only OK counts as handled.
    // Each success asks for a redraw.
    if (r.threw || (!r.ok() && r.status != kOfxStatReplyDefault && r.status != kOfxStatFailed))
        return failure(500, describeFailure("overlay", r));
    const double time = session_.host().time;
    return {{"ok", true},
            {"handled", r.status == kOfxStatOK},
            {"params", changedRecords(before, paramRecords(instance_->effect(), time))},
            {"redraw", true}};
}

json WorkerService::pen(const json& request) {
    std::string action, error;
    if (!textField(request, "action", action, error)) return failure(400, error);
    const char* ofxAction =
        actionFor(action, kOfxInteractActionPenDown, kOfxInteractActionPenMotion, kOfxInteractActionPenUp, "move");
    if (!ofxAction) return failure(400, "\"action\" must be down, move or up");
    PenEvent e;
    // x and y are required; pressure and time are read only when present, within their bounds.
    if (!request.contains("x") || !request.contains("y")) return failure(400, "a pen event needs x and y");
    if (!numberField(request, "x", -kMaxScriptCoordinate, kMaxScriptCoordinate, e.x, error) ||
        !numberField(request, "y", -kMaxScriptCoordinate, kMaxScriptCoordinate, e.y, error) ||
        !numberField(request, "pressure", 0, 1, e.pressure, error) || !readTime(request, e.time, error))
        return failure(400, error);
    if (!pixelScaleField(request, e.pixelScale)) return failure(400, "\"pixelScale\" must be a number or [sx, sy]");
    // The event is checked before the overlay test, so a malformed event is a 400 even when the
    // plug-in has no interact.
    if (!instance_->hasOverlay()) return notHandled();
    session_.host().time = e.time;
    const json before = paramRecords(instance_->effect(), e.time);
    return interactReply(instance_->overlayPen(ofxAction, e), before);
}

json WorkerService::key(const json& request) {
    std::string action, text, error;
    if (!textField(request, "action", action, error) || !textField(request, "text", text, error))
        return failure(400, error);
    const char* ofxAction =
        actionFor(action, kOfxInteractActionKeyDown, kOfxInteractActionKeyRepeat, kOfxInteractActionKeyUp, "repeat");
    if (!ofxAction) return failure(400, "\"action\" must be down, up or repeat");
    int sym = 0;
    // A missing "key" is null, which is neither a number nor a string, and so fails.
    const json k = request.value("key", json());
    if (k.is_number()) {
        if (!intValue(k, "key", 0, 0x7fffffff, sym, error)) return failure(400, error);
    } else if (!k.is_string() || !keySymbolFromName(k.get<std::string>(), sym)) {
        return failure(400, "\"key\" must be a key symbol number or name");
    }
    // Empty text is filled from a printable ASCII symbol: 0x61 gives "a", while 0x0d or 0xff0d
    // leaves it empty.
    if (text.empty() && sym >= 0x20 && sym < 0x7f) text = std::string(1, static_cast<char>(sym));
    double time = 0;
    if (!readTime(request, time, error)) return failure(400, error);
    if (!instance_->hasOverlay()) return notHandled();
    const json before = paramRecords(instance_->effect(), time);
    return interactReply(instance_->overlayKey(ofxAction, sym, text, time), before);
}

json WorkerService::focus(const json& request) {
    std::string error;
    // gained starts true, so a focus event that gives no flag is read as gaining focus.
    bool gained = true;
    double time = 0;
    if (!flagField(request, "gained", gained, error) || !readTime(request, time, error)) return failure(400, error);
    if (!instance_->hasOverlay()) return notHandled();
    const json before = paramRecords(instance_->effect(), time);
    return interactReply(
        instance_->overlayFocus(gained ? kOfxInteractActionGainFocus : kOfxInteractActionLoseFocus, time), before);
}

}  // namespace ofxhost::serve
