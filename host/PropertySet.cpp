/*
 * Stores typed OpenFX properties per set and keeps a global registry of every live set, so a
 * handle can be checked before it is cast. Each set holds its values in a name-keyed map, their
 * first-definition order in order_, and the host-defined values in defaults_, which reset
 * restores. All access goes through a per-set recursive mutex, so the typed define helpers can
 * call define while already holding it.
 */
#include "host/PropertySet.h"

#include <unordered_set>

namespace ofxhost {

namespace {
// Constructors add their set and destructors remove it, so isLive rejects pointers to destroyed
// sets and pointers that never were sets.
std::mutex g_liveMutex;
std::unordered_set<const void*>& liveSets() {
    static std::unordered_set<const void*> sets;
    return sets;
}
}  // namespace

// Only the vector matching type counts; the others are ignored whatever they hold.
int Property::dimension() const {
    switch (type) {
        case PropType::Pointer:
            return static_cast<int>(pointers.size());
        case PropType::String:
            return static_cast<int>(strings.size());
        case PropType::Double:
            return static_cast<int>(doubles.size());
        case PropType::Int:
            return static_cast<int>(ints.size());
    }
    return 0;
}

// New slots are null, empty, 0.0 or 0; shrinking drops the tail.
void Property::resize(int n) {
    switch (type) {
        case PropType::Pointer:
            pointers.resize(n, nullptr);
            break;
        case PropType::String:
            strings.resize(n);
            break;
        case PropType::Double:
            doubles.resize(n, 0.0);
            break;
        case PropType::Int:
            ints.resize(n, 0);
            break;
    }
}

const char* propTypeName(PropType t) {
    switch (t) {
        case PropType::Pointer:
            return "pointer";
        case PropType::String:
            return "string";
        case PropType::Double:
            return "double";
        case PropType::Int:
            return "int";
    }
    return "?";
}

PropertySet::PropertySet(std::string kind) : kind_(std::move(kind)) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    liveSets().insert(this);
}

PropertySet::~PropertySet() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    liveSets().erase(this);
}

bool PropertySet::isLive(const void* handle) {
    if (!handle) return false;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return liveSets().count(handle) != 0;
}

// Overwrites same-named properties and appends new names in other's order. It also copies
// defaults, so a later reset restores the source's host values. The kind, rejected list and open
// flag are left as they were.
void PropertySet::copyFrom(const PropertySet& other) {
    std::lock_guard<std::recursive_mutex> a(other.mutex_);
    std::lock_guard<std::recursive_mutex> b(mutex_);
    for (const auto& name : other.order_) {
        if (!props_.count(name)) order_.push_back(name);
        props_[name] = other.props_.at(name);
        auto d = other.defaults_.find(name);
        if (d != other.defaults_.end()) defaults_[name] = d->second;
    }
}

// Redefining an existing name clears all its values and flags but keeps its place in order_.
Property& PropertySet::define(const std::string& name, PropType type, bool readOnly, int fixedDim) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = props_.find(name);
    if (it == props_.end()) {
        order_.push_back(name);
        it = props_.emplace(name, Property{}).first;
    }
    Property& p = it->second;
    p = Property{};
    p.type = type;
    p.readOnly = readOnly;
    p.fixedDimension = fixedDim;
    return p;
}

bool PropertySet::reset(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = props_.find(name);
    if (it == props_.end()) return false;
    auto d = defaults_.find(name);
    if (d != defaults_.end()) {
        // The stored default replaces the value, but the current read-only flag is kept.
        const bool readOnly = it->second.readOnly;
        it->second = d->second;
        it->second.readOnly = readOnly;
    } else {
        // With no default, the property is resized to its fixed dimension, or to empty when the
        // dimension is free.
        it->second.resize(it->second.fixedDimension >= 0 ? it->second.fixedDimension : 0);
    }
    return true;
}

void PropertySet::defineString(const std::string& name, std::vector<std::string> values, bool readOnly, int fixedDim) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The defined property, values included, is also copied into defaults_, so reset restores
    // exactly these values.
    defaults_[name] = define(name, PropType::String, readOnly, fixedDim);
    props_[name].strings = defaults_[name].strings = std::move(values);
}
void PropertySet::defineInt(const std::string& name, std::vector<int> values, bool readOnly, int fixedDim) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaults_[name] = define(name, PropType::Int, readOnly, fixedDim);
    props_[name].ints = defaults_[name].ints = std::move(values);
}
void PropertySet::defineDouble(const std::string& name, std::vector<double> values, bool readOnly, int fixedDim) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaults_[name] = define(name, PropType::Double, readOnly, fixedDim);
    props_[name].doubles = defaults_[name].doubles = std::move(values);
}
void PropertySet::definePointer(const std::string& name, std::vector<void*> values, bool readOnly, int fixedDim) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaults_[name] = define(name, PropType::Pointer, readOnly, fixedDim);
    props_[name].pointers = defaults_[name].pointers = std::move(values);
}

bool PropertySet::has(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return props_.count(name) != 0;
}

// No lock is taken here; the getters call it with mutex_ held, and other callers should hold
// mutex() while using the result.
const Property* PropertySet::find(const std::string& name) const {
    auto it = props_.find(name);
    return it == props_.end() ? nullptr : &it->second;
}
Property* PropertySet::find(const std::string& name) {
    auto it = props_.find(name);
    return it == props_.end() ? nullptr : &it->second;
}

std::string PropertySet::getString(const std::string& name, int index, const std::string& fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Property* p = find(name);
    if (!p || p->type != PropType::String || index < 0 || index >= static_cast<int>(p->strings.size())) return fallback;
    return p->strings[index];
}
// Double properties are read too, truncated toward zero: 2.9 gives 2 and -2.9 gives -2. Any other
// type, or an index past the end, gives fallback.
int PropertySet::getInt(const std::string& name, int index, int fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Property* p = find(name);
    if (!p || index < 0) return fallback;
    if (p->type == PropType::Int && index < static_cast<int>(p->ints.size())) return p->ints[index];
    if (p->type == PropType::Double && index < static_cast<int>(p->doubles.size()))
        return static_cast<int>(p->doubles[index]);
    return fallback;
}
double PropertySet::getDouble(const std::string& name, int index, double fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Property* p = find(name);
    if (!p || index < 0) return fallback;
    if (p->type == PropType::Double && index < static_cast<int>(p->doubles.size())) return p->doubles[index];
    // Int properties widen to double exactly.
    if (p->type == PropType::Int && index < static_cast<int>(p->ints.size())) return p->ints[index];
    return fallback;
}
// Every mismatch returns null, which a caller cannot tell apart from a stored null pointer.
void* PropertySet::getPointer(const std::string& name, int index) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Property* p = find(name);
    if (!p || p->type != PropType::Pointer || index < 0 || index >= static_cast<int>(p->pointers.size()))
        return nullptr;
    return p->pointers[index];
}
std::vector<std::string> PropertySet::getStrings(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Property* p = find(name);
    // A missing or non-string property yields an empty list.
    if (!p || p->type != PropType::String) return {};
    return p->strings;
}

// False when no rejected list was set; the list is read without locking.
bool PropertySet::isRejected(const std::string& name) const { return rejected_ && rejected_->count(name) != 0; }

}  // namespace ofxhost
