/*
 * Plays a JSON list of host actions against one plug-in instance. run walks the list in order and
 * calls step for each action. It then reads the host trace from a mark taken before the step and
 * attaches that step's parameter writes, messages, draws, redraw count and a chosen set of other
 * events to the action's entry. step dispatches on the action name. create, sleep and setTime work
 * without an instance, and every other action needs the live one made by create. The instance, the
 * input specs and the collected trace are runner state shared across steps.
 */
#include "host/ScriptRunner.h"

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "host/ImageIO.h"
#include "host/InputSpec.h"
#include "host/InstanceSetup.h"
#include "host/KeySymbols.h"
#include "host/ParamValue.h"
#include "host/ScriptReader.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxParam.h"

namespace ofxhost {

namespace {

using nlohmann::json;

// Probes of a render: [[x, y], ...] with whole-number coordinates.
bool probesOf(const json& a, std::vector<std::pair<int, int>>& out, std::string& error) {
    // An absent key succeeds with out unchanged; each probe must be a two-element list of whole
    // numbers from 0 to kMaxScriptCoordinate, and the first bad one stops with an error.
    const auto it = a.find("probes");
    if (it == a.end()) return true;
    if (!it->is_array()) return error = "probes must be [[x, y], ...]", false;
    for (const json& pr : *it) {
        int x = 0, y = 0;
        if (!pr.is_array() || pr.size() != 2) return error = "probes must be [[x, y], ...]", false;
        if (!intValue(pr[0], "probe x", 0, kMaxScriptCoordinate, x, error) ||
            !intValue(pr[1], "probe y", 0, kMaxScriptCoordinate, y, error))
            return false;
        out.emplace_back(x, y);
    }
    return true;
}

// Maps the script's reason word to the OpenFX change reason; an absent or empty reason means a
// user edit, and any other word gives empty text, which step reports as an error.
std::string reasonOf(const std::string& r) {
    if (r == "plugin") return kOfxChangePluginEdited;
    if (r == "time") return kOfxChangeTime;
    if (r == "user" || r.empty()) return kOfxChangeUserEdited;
    return "";
}

// Records the status name and ok flag of every result; the exception text is added only when the
// plug-in call threw.
void putResult(json& entry, const ActionResult& r) {
    entry["status"] = statusName(r.status);
    if (r.threw) entry["exception"] = r.error;
    entry["ok"] = r.ok();
}

}  // namespace

ScriptRunner::ScriptRunner(Session& session, std::string context, int width, int height)
    : session_(session), context_(std::move(context)), width_(width), height_(height) {}

// An instance that exists but is no longer alive counts as missing, so create may make another one
// after it.
bool ScriptRunner::needInstance(std::string& error) {
    if (instance_ && instance_->alive()) return true;
    error = "no instance: the script must create one first";
    return false;
}

bool ScriptRunner::run(const json& actions, const std::map<std::string, std::string>& inputs, std::string& error) {
    // Inputs are stored before the list is checked so that later create and render steps can bind
    // them.
    inputs_ = inputs;
    if (!actions.is_array()) return error = "\"actions\" must be a list", false;
    for (size_t i = 0; i < actions.size(); ++i) {
        const json& a = actions[i];
        // A malformed action stops the whole run before any entry for it is written.
        if (!a.is_object() || !a.contains("action") || !a["action"].is_string())
            return error = "action " + std::to_string(i) + " needs an \"action\" name", false;
        json entry = {{"index", i}, {"action", a["action"]}};
        // The mark bounds the trace events this step produced, so each entry collects only its
        // own.
        const size_t mark = session_.host().trace().mark();
        std::string stepError;
        bool ok = false;
        // A false return from step or an exception thrown from it is a script error that ends the
        // run, but only after the entry is written below.
        try {
            ok = step(a, entry, stepError);
        } catch (const std::exception& e) {
            // A field of an unexpected shape that no check caught: still an
            // error of this action, and the trace so far is kept.
            stepError = e.what();
        }
        Trace& t = session_.host().trace();
        entry["paramWrites"] = t.since(mark, "paramWrite");
        entry["messages"] = t.since(mark, "message");
        const json draws = t.since(mark, "draw");
        if (!draws.empty()) entry["draw"] = draws;
        const json redraws = t.since(mark, "redraw");
        if (!redraws.empty()) entry["redraws"] = redraws.size();
        // Besides the dedicated fields, only these event kinds are copied into "events"; all
        // others are left out of the entry.
        static const std::set<std::string> kinds = {
            "propertyRejected", "propertySetFailed", "imagesNotReleased", "notificationLoop", "clipPreferenceIgnored",
            "editBegin",        "editEnd",           "gotoTime",          "hostNotified"};
        json other = json::array();
        for (auto& e : t.since(mark))
            if (kinds.count(e["event"].get<std::string>())) other.push_back(e);
        if (!other.empty()) entry["events"] = other;
        // The entry is stored before the error check, so a failing step still appears in the
        // trace.
        trace_.push_back(entry);
        if (!ok)
            return error = "action " + std::to_string(i) + " (" + a["action"].get<std::string>() + "): " + stepError,
                   false;
        // mayFail is read after the step, so a malformed mayFail ends the run only after that step
        // has already run.
        bool mayFail = false;
        if (!flagField(a, "mayFail", mayFail, stepError))
            return error = "action " + std::to_string(i) + " (" + a["action"].get<std::string>() + "): " + stepError,
                   false;
        // Only entries with an ok field can count as failures; sleep and setTime set none and
        // never do.
        if (entry.contains("ok") && !entry["ok"].get<bool>() && !mayFail) ++failures_;
    }
    // Only a run that reaches the end of the list destroys a still-alive instance here; an early
    // error return skips this.
    if (instance_ && instance_->alive()) instance_->destroy();
    return true;
}

// time defaults to the host's current time and may be overridden per action by a "time" within
// plus or minus kMaxScriptTime.
bool ScriptRunner::step(const json& a, json& entry, std::string& error) {
    const std::string action = a["action"];
    Host& host = session_.host();
    double time = host.time;
    if (!numberField(a, "time", -kMaxScriptTime, kMaxScriptTime, time, error)) return false;

    if (action == "create") {
        // Only one live instance at a time; the project size is set and the input clips bound and
        // checked before the plug-in's create action runs, and a binding error is a script error
        // rather than a failed action.
        if (instance_ && instance_->alive()) return error = "an instance already exists", false;
        instance_ = std::make_unique<Instance>(session_.plugin(), context_);
        instance_->setProjectSize(width_, height_);
        if (!bindInputs(*instance_, inputs_, error) || !checkLayoutClips(*instance_, error)) return false;
        putResult(entry, instance_->create());
        return true;
    }
    if (action == "sleep") {
        double ms = 0;
        // ms is limited to 0 to 60000 and truncated to whole milliseconds, e.g. 2.7 sleeps 2 ms.
        if (!numberField(a, "ms", 0, 60000, ms, error)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(ms)));
        return true;
    }
    if (action == "setTime") {
        // setTime moves the host time that later actions use by default and records no status.
        host.time = time;
        return true;
    }
    if (!needInstance(error)) return false;
    Instance& inst = *instance_;

    if (action == "destroy") {
        putResult(entry, inst.destroy());
        return true;
    }
    // All three need a known parameter name; getParam reads the value at time and reports success
    // without calling the plug-in.
    if (action == "setParam" || action == "changed" || action == "getParam") {
        std::string name, reasonText;
        if (!textField(a, "name", name, error) || !textField(a, "reason", reasonText, error)) return false;
        Param* p = inst.effect().params.find(name);
        if (!p) return error = "unknown parameter '" + name + "'", false;
        entry["name"] = name;
        if (action == "getParam") {
            entry["value"] = paramValueJson(*p, time);
            entry["status"] = "kOfxStatOK";
            entry["ok"] = true;
            return true;
        }
        const std::string reason = reasonOf(reasonText);
        if (reason.empty()) return error = "reason must be user, plugin or time", false;
        if (action == "setParam") {
            if (!a.contains("value")) return error = "setParam needs a value", false;
            bool key = false;
            if (!flagField(a, "key", key, error)) return false;
            // Keyed writes apply only to numeric parameters with components; text parameters and
            // key=false take the plain set below.
            if (key && !p->kind.text && p->kind.components > 0) {
                // A key at the time: parse through a scratch copy of the value.
                const std::vector<double> saved = p->value;
                const AnimationCurve savedCurve = p->curve;
                p->curve.clear();
                if (!setParamFromJson(*p, a["value"], time, error)) return false;
                const std::vector<double> v = p->value;
                p->value = saved;
                p->curve = savedCurve;
                writeParamNumbers(*p, v, time, true);
            } else if (!setParamFromJson(*p, a["value"], time, error)) {
                return false;
            }
        }
        // The host time is moved to the action's time before the change call, so the plug-in sees
        // the same time it is told about.
        host.time = time;
        putResult(entry, inst.changeParam(name, reason, time));
        // The value is read back after changeParam, so the entry shows the parameter as it stands
        // after the plug-in handled the change.
        entry["value"] = paramValueJson(*p, time);
        return true;
    }
    if (action == "render") {
        // Per-render specs overlay a copy of the runner's specs for this binding only; inputs_
        // itself is unchanged.
        if (a.contains("inputs")) {
            if (!a["inputs"].is_object()) return error = "inputs must be an object of CLIP: SOURCE", false;
            std::map<std::string, std::string> specs = inputs_;
            for (auto it = a["inputs"].begin(); it != a["inputs"].end(); ++it) {
                if (!it.value().is_string()) return error = "input specs must be text", false;
                specs[it.key()] = it.value().get<std::string>();
            }
            if (!bindInputs(inst, specs, error)) return false;
        }
        RenderRequest req;
        req.time = time;
        double scale = 1.0;
        // scale must lie in (0, 16]: numberField admits 0, so the next line rejects it; one value
        // serves both axes.
        if (!numberField(a, "scale", 0, 16, scale, error)) return false;
        if (scale <= 0) return error = "\"scale\" must be above 0", false;
        req.scaleX = req.scaleY = scale;
        // checkIdentity is on unless the script turns it off; sequential and interactive keep
        // RenderRequest's defaults when absent.
        req.checkIdentity = true;
        if (!flagField(a, "sequential", req.sequential, error) ||
            !flagField(a, "interactive", req.interactive, error) ||
            !flagField(a, "checkIdentity", req.checkIdentity, error))
            return false;
        if (a.contains("window")) {
            const json& w = a["window"];
            if (!w.is_array() || w.size() != 4) return error = "window must be [x1, y1, x2, y2]", false;
            for (size_t i = 0; i < 4; ++i)
                if (!intValue(w[i], "window", -kMaxScriptCoordinate, kMaxScriptCoordinate, req.window[i], error))
                    return false;
            // An empty or inverted window such as [10, 0, 10, 5] is rejected.
            if (req.window[2] <= req.window[0] || req.window[3] <= req.window[1])
                return error = "window must be [x1, y1, x2, y2] with x1 < x2 and y1 < y2", false;
            req.hasWindow = true;
        }
        std::vector<std::pair<int, int>> probeAt;
        // Probes and the output path are read before rendering, so a malformed field fails without
        // running the render.
        if (!probesOf(a, probeAt, error)) return false;
        std::string outputPath;
        if (!textField(a, "output", outputPath, error)) return false;
        RenderOutcome o = inst.render(req);
        putResult(entry, o.result);
        // A host-side error marks the action failed even when the plug-in's status was OK.
        if (!o.error.empty()) {
            entry["hostError"] = o.error;
            entry["ok"] = false;
        }
        if (o.identity) entry["identity"] = {{"clip", o.identityClip}, {"time", o.identityTime}};
        if (o.unreleasedImages) entry["unreleasedImages"] = o.unreleasedImages;
        // A failed render has no pixels to probe: the action is failed (its
        // status says so) and the script goes on.
        if (a.contains("probes") && entry["ok"].get<bool>()) {
            json probes = json::array();
            // Probes are checked against the rendered output's size, not the project size; one
            // outside ends the run with an error.
            for (const auto& [x, y] : probeAt) {
                if (x >= o.output.width() || y >= o.output.height())
                    return error = "probe " + std::to_string(x) + "," + std::to_string(y) + " is outside the output",
                           false;
                const Pixel px = o.output.at(x, y);
                probes.push_back({x, y, px.r, px.g, px.b, px.a});
            }
            entry["probes"] = probes;
        }
        // The image is written only when the plug-in's status was OK; a failed write is a script
        // error.
        if (!outputPath.empty() && o.result.ok()) {
            if (!writeImage(outputPath, o.output, error)) return false;
        }
        return true;
    }
    if (action == "isIdentity") {
        // isIdentity is always asked over the whole project window at scale 1.
        const int window[4] = {0, 0, inst.projectWidth(), inst.projectHeight()};
        std::string clip;
        double clipTime = time;
        ActionResult r = inst.isIdentity(time, window, 1.0, 1.0, clip, clipTime);
        putResult(entry, r);
        // identity is true only when the call succeeded and named a clip; clip and clipTime are
        // reported on any OK status.
        entry["identity"] = r.status == kOfxStatOK && !clip.empty();
        if (r.status == kOfxStatOK) entry["clip"] = clip, entry["clipTime"] = clipTime;
        return true;
    }
    if (action == "regionOfDefinition") {
        double rod[4];
        putResult(entry, inst.regionOfDefinition(time, 1.0, 1.0, rod));
        entry["rod"] = {rod[0], rod[1], rod[2], rod[3]};
        return true;
    }
    if (action == "clipPreferences") {
        PropertySet out("outArgs");
        putResult(entry, inst.clipPreferences(out));
        json prefs = json::object();
        // Only single-valued string, int and double properties are copied; properties with more
        // values or another type are left out.
        for (const auto& kv : out.all()) {
            const Property& pr = kv.second;
            if (pr.type == PropType::String && pr.dimension() == 1)
                prefs[kv.first] = pr.strings[0];
            else if (pr.type == PropType::Int && pr.dimension() == 1)
                prefs[kv.first] = pr.ints[0];
            else if (pr.type == PropType::Double && pr.dimension() == 1)
                prefs[kv.first] = pr.doubles[0];
        }
        entry["preferences"] = prefs;
        return true;
    }
    if (action == "beginSequence" || action == "endSequence") {
        // The range defaults to a single frame at the action's time, e.g. time 5 gives first =
        // last = 5.
        double first = time, last = time;
        if (!numberField(a, "first", -kMaxScriptTime, kMaxScriptTime, first, error) ||
            !numberField(a, "last", -kMaxScriptTime, kMaxScriptTime, last, error))
            return false;
        putResult(entry, action == "beginSequence" ? inst.beginSequence(first, last, false)
                                                   : inst.endSequence(first, last, false));
        return true;
    }
    if (action == "purgeCaches") {
        putResult(entry, inst.purgeCaches());
        return true;
    }
    if (action == "draw") {
        double ps[2];
        // pixelScaleField gives no error text, so the message is written here.
        if (!pixelScaleField(a, ps)) return error = "pixelScale must be a number or [sx, sy]", false;
        putResult(entry, inst.overlayDraw(time, ps));
        return true;
    }
    if (action == "penDown" || action == "penMotion" || action == "penUp") {
        PenEvent pen;
        // x and y must both be present, since numberField alone would accept an absent coordinate.
        if (!a.contains("x") || !a.contains("y")) return error = "pen events need x and y", false;
        if (!numberField(a, "x", -kMaxScriptCoordinate, kMaxScriptCoordinate, pen.x, error) ||
            !numberField(a, "y", -kMaxScriptCoordinate, kMaxScriptCoordinate, pen.y, error))
            return false;
        if (!pixelScaleField(a, pen.pixelScale)) return error = "pixelScale must be a number or [sx, sy]", false;
        // Pressure defaults to 1, and a given value must lie in 0 to 1.
        pen.pressure = 1.0;
        if (!numberField(a, "pressure", 0, 1, pen.pressure, error)) return false;
        pen.time = time;
        const char* act = action == "penDown" ? kOfxInteractActionPenDown
                          : action == "penUp" ? kOfxInteractActionPenUp
                                              : kOfxInteractActionPenMotion;
        putResult(entry, inst.overlayPen(act, pen));
        return true;
    }
    if (action == "keyDown" || action == "keyUp" || action == "keyRepeat") {
        int sym = 0;
        // A missing key becomes null, which fails both the number and the name test and yields the
        // key error.
        const json& k = a.contains("key") ? a["key"] : json();
        if (k.is_number()) {
            if (!intValue(k, "key", 0, 0x7fffffff, sym, error)) return false;
        } else if (!k.is_string() || !keySymbolFromName(k.get<std::string>(), sym))
            return error = "key must be a key symbol number or name", false;
        std::string text;
        if (!textField(a, "string", text, error)) return false;
        // Without a string, a printable ASCII symbol supplies its own character, e.g. symbol 0x41
        // gives "A"; other symbols send empty text.
        if (text.empty() && sym >= 0x20 && sym < 0x7f) text = std::string(1, static_cast<char>(sym));
        const char* act = action == "keyDown" ? kOfxInteractActionKeyDown
                          : action == "keyUp" ? kOfxInteractActionKeyUp
                                              : kOfxInteractActionKeyRepeat;
        putResult(entry, inst.overlayKey(act, sym, text, time));
        return true;
    }
    if (action == "gainFocus" || action == "loseFocus") {
        putResult(entry, inst.overlayFocus(
                             action == "gainFocus" ? kOfxInteractActionGainFocus : kOfxInteractActionLoseFocus, time));
        return true;
    }
    // Any name not matched above ends the run as a script error.
    error = "unknown action '" + action + "'";
    return false;
}

}  // namespace ofxhost
