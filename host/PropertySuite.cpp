// The property suite over PropertySet.
#include <cstdio>
#include <cstring>

#include "host/CoreProperties.h"
#include "host/Host.h"
#include "host/PropertySet.h"
#include "host/Suites.h"
#include "ofxProperty.h"

namespace ofxhost {

namespace {

// Turns a handle back into its set only when PropertySet::isLive accepts it. A null result makes
// every suite entry return kOfxStatErrBadHandle before it touches the set.
PropertySet* setOf(OfxPropertySetHandle h) {
    return PropertySet::isLive(h) ? reinterpret_cast<PropertySet*>(h) : nullptr;
}

// Records a failed write in the host trace as "propertySetFailed", with the set's kind, the
// property name and the problem text. When no host is current, nothing is recorded.
void traceSetFailure(const PropertySet& set, const char* name, const char* problem) {
    if (Host* host = Host::current())
        host->trace().add("propertySetFailed", {{"set", set.kind()}, {"property", name}, {"problem", problem}});
}

// Properties the host pretends not to know (strict profile, --unknown-prop).
bool hiddenFromPlugins(const PropertySet& set, const char* name, const char* access) {
    // Returns true, after tracing the kind of access, only when a host is current and does not
    // know the name. With no current host, every name counts as known.
    Host* host = Host::current();
    if (!host || host->knowsProperty(name)) return false;
    host->trace().add("propertyUnknown", {{"set", set.kind()}, {"property", name}, {"access", access}});
    return true;
}

// Under the strict profile a write that does not fit the property's type or
// dimension fails loudly: the status goes back to the plug-in and a line
// naming the property goes to stderr.
OfxStatus strictWriteCheck(const PropertySet& set, const char* name, PropType type, int index, int count) {
    // Checks the write against the core property table rather than the set's own property, so it
    // applies even before an open set creates the property. Names not in the table, or entries not
    // marked typed, always pass.
    Host* host = Host::current();
    if (!host || !host->options().strict) return kOfxStatOK;
    const CoreProperty* core = findCoreProperty(name);
    if (!core || !core->typed) return kOfxStatOK;
    if (core->type != type) {
        std::fprintf(stderr, "ofxhost: plug-in wrote %s on the %s as %s; it is %s\n", name, set.kind().c_str(),
                     propTypeName(type), propTypeName(core->type));
        traceSetFailure(set, name, "wrong type");
        return kOfxStatErrValue;
    }
    // The sum is taken in long long so that an index near INT_MAX cannot overflow. For example,
    // index 2 with count 1 gives end 3, which fails against dimension 2 and is reported as index
    // 2.
    const long long end = static_cast<long long>(index) + count;
    if (core->dimension >= 0 && end > core->dimension) {
        std::fprintf(stderr, "ofxhost: plug-in wrote %s on the %s up to index %lld; its dimension is %d\n", name,
                     set.kind().c_str(), end - 1, core->dimension);
        traceSetFailure(set, name, "index beyond the property's dimension");
        return kOfxStatErrBadIndex;
    }
    return kOfxStatOK;
}

// Finds (or, for open sets, creates) a property for a plug-in write of
// count values starting at index.
OfxStatus prepareWrite(PropertySet& set, const char* name, PropType type, int index, int count, Property*& out) {
    // The checks run in this order: null name, hidden name, negative index or count, strict check,
    // rejected name, then lookup. A hidden name therefore reports unknown even when the index is
    // also bad.
    if (!name) return kOfxStatErrValue;
    if (hiddenFromPlugins(set, name, "set")) return kOfxStatErrUnknown;
    if (index < 0 || count < 0) return kOfxStatErrBadIndex;
    if (OfxStatus st = strictWriteCheck(set, name, type, index, count)) return st;
    // A rejected name fails as unknown even if the set already holds that property.
    if (set.isRejected(name)) {
        if (Host* host = Host::current())
            host->trace().add("propertyRejected", {{"set", set.kind()}, {"property", name}});
        return kOfxStatErrUnknown;
    }
    Property* p = set.find(name);
    if (!p) {
        if (!set.isOpen()) {
            traceSetFailure(set, name, "unknown property");
            return kOfxStatErrUnknown;
        }
        // An open set creates the missing property empty and with the write's own type, so the
        // type check below always passes for it.
        switch (type) {
            case PropType::String:
                set.defineString(name, {});
                break;
            case PropType::Int:
                set.defineInt(name, {});
                break;
            case PropType::Double:
                set.defineDouble(name, {});
                break;
            case PropType::Pointer:
                set.definePointer(name, {});
                break;
        }
        // The property is looked up again because the define calls are not used for their result.
        p = set.find(name);
    }
    if (p->readOnly) {
        traceSetFailure(set, name, "read-only");
        return kOfxStatErrValue;
    }
    // Unlike strictWriteCheck, this check uses the set's own property. It prints to stderr only
    // under strict, but it fails and traces the write in every profile.
    const bool strict = Host::current() && Host::current()->options().strict;
    if (p->type != type) {
        if (strict)
            std::fprintf(stderr, "ofxhost: plug-in wrote %s on the %s as %s; it is %s\n", name, set.kind().c_str(),
                         propTypeName(type), propTypeName(p->type));
        traceSetFailure(set, name, "wrong type");
        return kOfxStatErrValue;
    }
    const long long end = static_cast<long long>(index) + count;
    if (p->fixedDimension >= 0 && end > p->fixedDimension) {
        if (strict)
            std::fprintf(stderr, "ofxhost: plug-in wrote %s on the %s up to index %lld; its dimension is %d\n", name,
                         set.kind().c_str(), end - 1, p->fixedDimension);
        traceSetFailure(set, name, "index beyond the property's dimension");
        return kOfxStatErrBadIndex;
    }
    // A write past the current end grows the property (the values between
    // take their type's zero), up to its declared size, or for a list of any
    // length up to a bound no real property comes near.
    if (p->fixedDimension < 0 && end > kMaxPropertyDimension) {
        traceSetFailure(set, name, "index beyond any property's dimension");
        return kOfxStatErrBadIndex;
    }
    // Writes only ever grow a property here. A write inside the current size leaves the dimension
    // alone; for example, dimension 2 with a write at index 4 resizes to 5.
    if (end > p->dimension()) p->resize(static_cast<int>(end));
    out = p;
    return kOfxStatOK;
}

// Reads never create, grow or check rejection or strict typing. The whole range from index to
// index + count must lie inside the current dimension, so count 0 at index equal to the dimension
// succeeds.
OfxStatus prepareRead(PropertySet& set, const char* name, PropType type, int index, int count, Property*& out) {
    if (!name) return kOfxStatErrValue;
    if (hiddenFromPlugins(set, name, "get")) return kOfxStatErrUnknown;
    Property* p = set.find(name);
    if (!p) return kOfxStatErrUnknown;
    if (p->type != type) return kOfxStatErrValue;
    if (index < 0 || count < 0 || static_cast<long long>(index) + count > p->dimension()) return kOfxStatErrBadIndex;
    out = p;
    return kOfxStatOK;
}

// Each use defines a single-value setter and an N-value setter, both holding the set's recursive
// mutex across the checks and the store. The single setter stores at index after prepareWrite has
// grown the property to cover it. The N setter accepts null values only with count 0. It resizes a
// list with no fixed dimension to exactly count, dropping any old tail, while a fixed-size
// property keeps its values past count.
#define OFXHOST_SET(Fn, Type, Field, CType, Convert)                                            \
    OfxStatus Fn(OfxPropertySetHandle h, const char* name, int index, CType value) {            \
        PropertySet* set = setOf(h);                                                            \
        if (!set) return kOfxStatErrBadHandle;                                                  \
        std::lock_guard<std::recursive_mutex> lock(set->mutex());                               \
        Property* p = nullptr;                                                                  \
        OfxStatus st = prepareWrite(*set, name, Type, index, 1, p);                             \
        if (st != kOfxStatOK) return st;                                                        \
        p->Field[index] = Convert(value);                                                       \
        return kOfxStatOK;                                                                      \
    }                                                                                           \
    OfxStatus Fn##N(OfxPropertySetHandle h, const char* name, int count, CType const* values) { \
        PropertySet* set = setOf(h);                                                            \
        if (!set) return kOfxStatErrBadHandle;                                                  \
        if (count > 0 && !values) return kOfxStatErrValue;                                      \
        std::lock_guard<std::recursive_mutex> lock(set->mutex());                               \
        Property* p = nullptr;                                                                  \
        OfxStatus st = prepareWrite(*set, name, Type, 0, count, p);                             \
        if (st != kOfxStatOK) return st;                                                        \
        if (p->fixedDimension < 0) p->resize(count); /* N values replace a list */              \
        for (int i = 0; i < count; ++i) p->Field[i] = Convert(values[i]);                       \
        return kOfxStatOK;                                                                      \
    }

// The identity conversion used for the pointer, double and int entries.
template <typename T>
T same(T v) {
    return v;
}
// A null C string is stored as an empty std::string rather than being dereferenced.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Each line expands to the setter Fn and its array form FnN.
OFXHOST_SET(propSetPointer, PropType::Pointer, pointers, void*, same)
OFXHOST_SET(propSetString, PropType::String, strings, const char*, text)
OFXHOST_SET(propSetDouble, PropType::Double, doubles, double, same)
OFXHOST_SET(propSetInt, PropType::Int, ints, int, same)

#define OFXHOST_GET(Fn, Type, Field, CType, Convert)                                      \
    OfxStatus Fn(OfxPropertySetHandle h, const char* name, int index, CType* value) {     \
        PropertySet* set = setOf(h);                                                      \
        if (!set) return kOfxStatErrBadHandle;                                            \
        if (!value) return kOfxStatErrValue;                                              \
        std::lock_guard<std::recursive_mutex> lock(set->mutex());                         \
        Property* p = nullptr;                                                            \
        OfxStatus st = prepareRead(*set, name, Type, index, 1, p);                        \
        if (st != kOfxStatOK) return st;                                                  \
        *value = Convert(p->Field[index]);                                                \
        return kOfxStatOK;                                                                \
    }                                                                                     \
    OfxStatus Fn##N(OfxPropertySetHandle h, const char* name, int count, CType* values) { \
        PropertySet* set = setOf(h);                                                      \
        if (!set) return kOfxStatErrBadHandle;                                            \
        if (count > 0 && !values) return kOfxStatErrValue;                                \
        std::lock_guard<std::recursive_mutex> lock(set->mutex());                         \
        Property* p = nullptr;                                                            \
        OfxStatus st = prepareRead(*set, name, Type, 0, count, p);                        \
        if (st != kOfxStatOK) return st;                                                  \
        for (int i = 0; i < count; ++i) values[i] = Convert(p->Field[i]);                 \
        return kOfxStatOK;                                                                \
    }

// The returned text stays valid until the property is written again.
char* cstr(std::string& s) { return const_cast<char*>(s.c_str()); }

// The getters reject a null output pointer before locking. The string getter hands out a pointer
// into the stored std::string through cstr instead of a copy.
OFXHOST_GET(propGetPointer, PropType::Pointer, pointers, void*, same)
OFXHOST_GET(propGetString, PropType::String, strings, char*, cstr)
OFXHOST_GET(propGetDouble, PropType::Double, doubles, double, same)
OFXHOST_GET(propGetInt, PropType::Int, ints, int, same)

OfxStatus propReset(OfxPropertySetHandle h, const char* name) {
    // Reset uses the write rules but never creates anything. Hidden names, rejected names and
    // missing properties report unknown, and read-only ones report kOfxStatErrValue; restoring the
    // value is left to PropertySet::reset.
    PropertySet* set = setOf(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!name) return kOfxStatErrValue;
    if (hiddenFromPlugins(*set, name, "reset") || set->isRejected(name)) return kOfxStatErrUnknown;
    const Property* p = set->find(name);
    if (!p) return kOfxStatErrUnknown;
    if (p->readOnly) return kOfxStatErrValue;
    set->reset(name);
    return kOfxStatOK;
}

// Reports the current number of values, which a write past the end may already have raised.
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count) {
    PropertySet* set = setOf(h);
    if (!set) return kOfxStatErrBadHandle;
    if (!name || !count) return kOfxStatErrValue;
    if (hiddenFromPlugins(*set, name, "getDimension")) return kOfxStatErrUnknown;
    std::lock_guard<std::recursive_mutex> lock(set->mutex());
    const Property* p = set->find(name);
    if (!p) return kOfxStatErrUnknown;
    *count = p->dimension();
    return kOfxStatOK;
}

// The entries must follow the field order of OfxPropertySuiteV1: the single setters, the N
// setters, the single getters, the N getters, then reset and dimension.
const OfxPropertySuiteV1 kSuite = {
    propSetPointer,  propSetString,  propSetDouble,  propSetInt,    propSetPointerN, propSetStringN,
    propSetDoubleN,  propSetIntN,    propGetPointer, propGetString, propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,   propReset,       propGetDimension,
};

}  // namespace

// Returns the address of the one static table, which is the same on every call and lives for the
// whole program.
const void* propertySuiteV1() { return &kSuite; }

}  // namespace ofxhost
