// The parameter suite: definition, handles, values with animation, keys,
// and the record of every write a plug-in makes.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <mutex>

#include "host/Handles.h"
#include "host/Host.h"
#include "host/Instance.h"
#include "host/Objects.h"
#include "host/ParamValue.h"
#include "host/Suites.h"
#include "host/Trace.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace ofxhost {

namespace {

// The entry points treat a null result from these casts as a bad handle.
ParamSet* setOf(OfxParamSetHandle h) { return handleCast<ParamSet>(h, HandleKind::ParamSet); }
Param* paramOf(OfxParamHandle h) { return handleCast<Param>(h, HandleKind::Param); }
// A property-set handle is the address of the PropertySet itself, so it lives exactly as long as
// the object that holds the set.
OfxPropertySetHandle handleOf(PropertySet& p) { return reinterpret_cast<OfxPropertySetHandle>(&p); }

// Only parameters of an effect instance hold values; descriptor parameters fail this test and are
// refused by the value calls.
bool onInstance(const Param& p) { return p.owner && p.owner->effect && p.owner->effect->instance; }

// Runs after the write's own lock is released. It re-reads the value under the owner's lock, at
// the given time or the host's current time, and adds a paramWrite trace event; for an instance
// parameter it then tells the instance. Without a current host nothing is recorded.
void recordWrite(Param& p, const char* call, double time, bool hasTime) {
    Host* host = Host::current();
    if (!host) return;
    nlohmann::json value;
    if (p.owner) {
        std::lock_guard<std::mutex> lock(p.owner->valuesMutex);
        value = paramValueJson(p, hasTime ? time : host->time.load());
    } else {
        value = paramValueJson(p, hasTime ? time : host->time.load());
    }
    nlohmann::json e = {{"param", p.name}, {"call", call}, {"value", std::move(value)}};
    if (hasTime) e["time"] = time;
    host->trace().add("paramWrite", std::move(e));
    if (onInstance(p)) p.owner->effect->instance->pluginWroteParam(p);
}

// Plug-ins may write parameters from instance changes and interacts; many
// hosts refuse writes made while rendering. The strict profile refuses them
// too, with a line on stderr and a trace event, so that they are caught.
OfxStatus refuseWriteWhileRendering(const Param& p, const char* call) {
    Host* host = Host::current();
    if (!host || !host->options().strict) return kOfxStatOK;
    // Only the render action and the begin and end sequence render actions count as rendering.
    const char* action = currentAction();
    bool rendering = false;
    for (const char* renderAction : {kOfxImageEffectActionRender, kOfxImageEffectActionBeginSequenceRender,
                                     kOfxImageEffectActionEndSequenceRender})
        rendering = rendering || std::strcmp(action, renderAction) == 0;
    if (!rendering) return kOfxStatOK;
    std::fprintf(stderr, "ofxhost: plug-in wrote parameter %s (%s) during %s; the strict profile refuses it\n",
                 p.name.c_str(), call, action);
    host->trace().add("paramWriteRefused", {{"param", p.name}, {"call", call}});
    return kOfxStatFailed;
}

// The checks run in order: handle, arguments, context-descriptor set, known type, unused name. The
// new parameter gets its type's defaults and, under a host, is linked to the host's
// rejected-property option.
OfxStatus paramDefine(OfxParamSetHandle h, const char* type, const char* name, OfxPropertySetHandle* props) {
    ParamSet* set = setOf(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!type || !name || !*name) return kOfxStatErrValue;
    if (!set->effect || set->effect->role != EffectRole::ContextDescriptor) return kOfxStatErrUnsupported;
    if (!isKnownParamType(type)) return kOfxStatErrUnknown;
    if (set->find(name)) return kOfxStatErrExists;
    auto p = std::make_unique<Param>(set, name, type);
    p->defineDefaults();
    if (Host* host = Host::current()) p->props.setRejected(&host->options().rejected);
    // raw is taken before the move; from then on the set's vector owns the parameter, and the
    // returned handle points at its properties.
    Param* raw = p.get();
    set->params.push_back(std::move(p));
    if (props) *props = handleOf(raw->props);
    return kOfxStatOK;
}

OfxStatus paramGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
    ParamSet* set = setOf(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!name || !param) return kOfxStatErrValue;
    Param* p = set->find(name);
    if (!p) return kOfxStatErrUnknown;
    *param = reinterpret_cast<OfxParamHandle>(p);
    // The property handle is optional; a null props pointer still returns the parameter handle.
    if (props) *props = handleOf(p->props);
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* props) {
    ParamSet* set = setOf(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!props) return kOfxStatErrValue;
    *props = handleOf(set->props);
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* props) {
    Param* p = paramOf(h);
    if (!p) return kOfxStatErrBadHandle;
    if (!props) return kOfxStatErrValue;
    *props = handleOf(p->props);
    return kOfxStatOK;
}

// Writes the numbers (or text) of a value into the caller's pointers.
OfxStatus deliver(Param& p, const std::vector<double>& v, va_list ap) {
    // Text parameters hand out a pointer into their own string, which stays valid only until the
    // text changes.
    if (p.kind.text) {
        char** out = va_arg(ap, char**);
        if (!out) return kOfxStatErrValue;
        *out = const_cast<char*>(p.text.c_str());
        return kOfxStatOK;
    }
    if (p.kind.components == 0) return kOfxStatErrUnsupported;
    // Each component needs its own pointer, int* for integer kinds and double* otherwise;
    // components missing from v are written as 0. A null pointer stops with kOfxStatErrValue,
    // leaving earlier outputs already written.
    for (int i = 0; i < p.kind.components; ++i) {
        const double x = i < static_cast<int>(v.size()) ? v[i] : 0.0;
        if (p.kind.integer) {
            int* out = va_arg(ap, int*);
            if (!out) return kOfxStatErrValue;
            *out = static_cast<int>(std::lround(x));
        } else {
            double* out = va_arg(ap, double*);
            if (!out) return kOfxStatErrValue;
            *out = x;
        }
    }
    return kOfxStatOK;
}

// The parameter is returned even on failure; callers must check st before using it.
Param* valueParam(OfxParamHandle h, OfxStatus& st) {
    Param* p = paramOf(h);
    st = kOfxStatOK;
    if (!p)
        st = kOfxStatErrBadHandle;
    else if (!onInstance(*p))
        st = kOfxStatErrUnsupported;  // descriptors have no value
    return p;
}

OfxStatus paramGetValue(OfxParamHandle h, ...) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    // The plain get reads at the host's current time, or at time 0 without a host.
    Host* host = Host::current();
    va_list ap;
    va_start(ap, h);
    {
        std::lock_guard<std::mutex> lock(p->owner->valuesMutex);
        st = deliver(*p, p->numbersAt(host ? host->time.load() : 0.0), ap);
    }
    va_end(ap);
    return st;
}

OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    va_list ap;
    va_start(ap, time);
    {
        std::lock_guard<std::mutex> lock(p->owner->valuesMutex);
        st = deliver(*p, p->numbersAt(time), ap);
    }
    va_end(ap);
    return st;
}

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime time, ...) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    // Derivatives and integrals exist only for non-integer numeric parameters.
    if (p->kind.text || p->kind.integer || p->kind.components == 0) return kOfxStatErrUnsupported;
    std::unique_lock<std::mutex> lock(p->owner->valuesMutex);
    // Without keys the value is constant, so its derivative is zero in every component.
    std::vector<double> d = p->curve.empty() ? std::vector<double>(p->kind.components, 0.0)
                                             : p->curve.derivativeAt(time, p->interpolation());
    va_list ap;
    va_start(ap, time);
    st = deliver(*p, d, ap);
    va_end(ap);
    return st;
}

OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime t1, OfxTime t2, ...) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    if (p->kind.text || p->kind.integer || p->kind.components == 0) return kOfxStatErrUnsupported;
    std::unique_lock<std::mutex> lock(p->owner->valuesMutex);
    std::vector<double> v;
    if (p->curve.empty()) {
        // A constant integrates to value × (t2 − t1): 2.0 from t1 = 1 to t2 = 4 gives 6.0.
        for (double x : p->value) v.push_back(x * (t2 - t1));
    } else {
        v = p->curve.integral(t1, t2, p->interpolation());
    }
    va_list ap;
    va_start(ap, t2);
    st = deliver(*p, v, ap);
    va_end(ap);
    return st;
}

// Reads the caller's value arguments (doubles, ints or one string).
OfxStatus readArgs(Param& p, va_list ap, std::vector<double>& v, std::string& text) {
    // The variadic arguments are read by the declared kind: one char* for text, otherwise one int
    // or one double per component; a null string becomes empty text.
    if (p.kind.text) {
        const char* s = va_arg(ap, const char*);
        text = s ? s : "";
        return kOfxStatOK;
    }
    if (p.kind.components == 0) return kOfxStatErrUnsupported;
    v.resize(p.kind.components);
    for (int i = 0; i < p.kind.components; ++i) v[i] = p.kind.integer ? va_arg(ap, int) : va_arg(ap, double);
    return kOfxStatOK;
}

OfxStatus paramSetValue(OfxParamHandle h, ...) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    // The strict refusal comes before the arguments are read, so a refused call stores and traces
    // nothing.
    if (OfxStatus refused = refuseWriteWhileRendering(*p, "paramSetValue")) return refused;
    std::vector<double> v;
    std::string text;
    va_list ap;
    va_start(ap, h);
    st = readArgs(*p, ap, v, text);
    va_end(ap);
    if (st != kOfxStatOK) return st;
    Host* host = Host::current();
    {
        std::lock_guard<std::mutex> lock(p->owner->valuesMutex);
        if (p->kind.text)
            p->text = text;
        else
            writeParamNumbers(*p, v, host ? host->time.load() : 0.0, false);
    }
    // Recorded without a time, so the trace reads the value back at the host's current time.
    recordWrite(*p, "paramSetValue", 0.0, false);
    return kOfxStatOK;
}

OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    if (OfxStatus refused = refuseWriteWhileRendering(*p, "paramSetValueAtTime")) return refused;
    std::vector<double> v;
    std::string text;
    va_list ap;
    va_start(ap, time);
    st = readArgs(*p, ap, v, text);
    va_end(ap);
    if (st != kOfxStatOK) return st;
    {
        std::lock_guard<std::mutex> lock(p->owner->valuesMutex);
        if (p->kind.text)
            p->text = text;
        else
            writeParamNumbers(*p, v, time, true);
    }
    recordWrite(*p, "paramSetValueAtTime", time, true);
    return kOfxStatOK;
}

// Uses paramOf rather than valueParam, so key queries also answer on descriptors.
OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* n) {
    Param* p = paramOf(h);
    if (!p) return kOfxStatErrBadHandle;
    if (!n) return kOfxStatErrValue;
    *n = static_cast<unsigned int>(p->curve.numKeys());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle h, unsigned int nth, OfxTime* time) {
    Param* p = paramOf(h);
    if (!p) return kOfxStatErrBadHandle;
    if (!time) return kOfxStatErrValue;
    // An index past the last key gives kOfxStatErrBadIndex.
    return p->curve.keyTime(static_cast<int>(nth), *time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime time, int direction, int* index) {
    Param* p = paramOf(h);
    if (!p) return kOfxStatErrBadHandle;
    if (!index) return kOfxStatErrValue;
    *index = p->curve.keyIndex(time, direction);
    // A negative index from the curve means no key in that direction, and is reported as a
    // failure.
    return *index >= 0 ? kOfxStatOK : kOfxStatFailed;
}

OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime time) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    if (OfxStatus refused = refuseWriteWhileRendering(*p, "paramDeleteKey")) return refused;
    // When the key being deleted is the only one, its value becomes the static value first, so the
    // parameter keeps reading the same after the curve empties.
    if (p->curve.numKeys() == 1 && p->curve.keyIndex(time, 0) == 0)
        p->value = p->curve.valueAt(time, p->interpolation());
    if (!p->curve.deleteKey(time)) return kOfxStatErrBadIndex;
    p->props.defineInt(kOfxParamPropIsAnimating, {p->curve.empty() ? 0 : 1}, true, 1);
    recordWrite(*p, "paramDeleteKey", time, true);
    return kOfxStatOK;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle h) {
    OfxStatus st;
    Param* p = valueParam(h, st);
    if (st != kOfxStatOK) return st;
    if (OfxStatus refused = refuseWriteWhileRendering(*p, "paramDeleteAllKeys")) return refused;
    Host* host = Host::current();
    // Before the keys are cleared, the curve's value at the current time becomes the static value,
    // so the parameter reads the same at that time afterwards.
    if (!p->curve.empty()) p->value = p->curve.valueAt(host ? host->time.load() : 0.0, p->interpolation());
    p->curve.clear();
    p->props.defineInt(kOfxParamPropIsAnimating, {0}, true, 1);
    recordWrite(*p, "paramDeleteAllKeys", 0.0, false);
    return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range) {
    OfxStatus st;
    Param* dst = valueParam(to, st);
    if (st != kOfxStatOK) return st;
    Param* src = valueParam(from, st);
    if (st != kOfxStatOK) return st;
    if (OfxStatus refused = refuseWriteWhileRendering(*dst, "paramCopy")) return refused;
    // Types must match. The static value and text are copied, and keys inside the inclusive range
    // (every key when range is null) are shifted by offset, so a key at 5 with offset 10 lands at
    // 15.
    if (dst->type != src->type) return kOfxStatErrValue;
    dst->value = src->value;
    dst->text = src->text;
    dst->curve.clear();
    for (const auto& k : src->curve.keys())
        if (!range || (k.first >= range->min && k.first <= range->max)) dst->curve.setKey(k.first + offset, k.second);
    dst->props.defineInt(kOfxParamPropIsAnimating, {dst->curve.empty() ? 0 : 1}, true, 1);
    recordWrite(*dst, "paramCopy", 0.0, false);
    return kOfxStatOK;
}

// Edit blocks only mark the trace; the writes between them are not grouped in any stored state.
OfxStatus paramEditBegin(OfxParamSetHandle h, const char* name) {
    if (!setOf(h)) return kOfxStatErrBadHandle;
    if (Host* host = Host::current()) host->trace().add("editBegin", {{"name", name ? name : ""}});
    return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle h) {
    if (!setOf(h)) return kOfxStatErrBadHandle;
    if (Host* host = Host::current()) host->trace().add("editEnd", nlohmann::json::object());
    return kOfxStatOK;
}

// A positional initialiser, so the order must match the members of OfxParameterSuiteV1 as
// ofxParam.h declares them.
const OfxParameterSuiteV1 kSuite = {
    paramDefine,         paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral,       paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,     paramGetKeyTime,    paramGetKeyIndex,       paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,           paramEditBegin,     paramEditEnd,
};

}  // namespace

// The table is a namespace-scope constant, so the returned pointer stays valid for the whole run.
const void* parameterSuiteV1() { return &kSuite; }

}  // namespace ofxhost
