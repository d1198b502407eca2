// A typed OpenFX property set: every host object (host, descriptors,
// instances, clips, parameters, images, interacts, action arguments) carries
// one, and the property suite reads and writes it through its handle.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ofxhost {

enum class PropType { Pointer, String, Double, Int };

// The most values a property of no declared size may grow to through
// plug-in writes (a write at a wild index must not allocate gigabytes).
constexpr int kMaxPropertyDimension = 1 << 16;

struct Property {
    PropType type = PropType::Int;
    std::vector<void*> pointers;
    std::vector<std::string> strings;
    std::vector<double> doubles;
    std::vector<int> ints;
    bool readOnly = false;    // plug-ins may not write it
    int fixedDimension = -1;  // -1: the dimension may grow

    int dimension() const;
    void resize(int n);
};

// Outcome of a plug-in's attempt to write a property, for the trace.
struct PropertyWriteIssue {
    std::string set;
    std::string property;
    std::string problem;
};

class PropertySet {
  public:
    explicit PropertySet(std::string kind = "");
    ~PropertySet();
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;

    // Copies every property (used when an instance is made from a descriptor).
    void copyFrom(const PropertySet& other);

    const std::string& kind() const { return kind_; }

    // Host-side definition and access (not subject to read-only or rejection).
    void defineString(const std::string& name, std::vector<std::string> values, bool readOnly = false,
                      int fixedDim = -1);
    void defineInt(const std::string& name, std::vector<int> values, bool readOnly = false, int fixedDim = -1);
    void defineDouble(const std::string& name, std::vector<double> values, bool readOnly = false, int fixedDim = -1);
    void definePointer(const std::string& name, std::vector<void*> values, bool readOnly = false, int fixedDim = -1);

    bool has(const std::string& name) const;
    const Property* find(const std::string& name) const;
    Property* find(const std::string& name);
    std::string getString(const std::string& name, int index = 0, const std::string& fallback = "") const;
    int getInt(const std::string& name, int index = 0, int fallback = 0) const;
    double getDouble(const std::string& name, int index = 0, double fallback = 0.0) const;
    void* getPointer(const std::string& name, int index = 0) const;
    std::vector<std::string> getStrings(const std::string& name) const;
    const std::map<std::string, Property>& all() const { return props_; }
    std::vector<std::string> order() const { return order_; }
    // Restores a property to the value the host defined it with (an empty
    // list for properties a plug-in created). False when unknown.
    bool reset(const std::string& name);

    // Properties the set refuses from plug-ins (the host's --reject list).
    void setRejected(const std::set<std::string>* rejected) { rejected_ = rejected; }
    bool isRejected(const std::string& name) const;
    // When true, plug-in writes to unknown properties create them; otherwise
    // they fail with kOfxStatErrUnknown.
    void setOpen(bool open) { open_ = open; }
    bool isOpen() const { return open_; }

    std::recursive_mutex& mutex() const { return mutex_; }

    // Handle validation: only live sets are accepted by the suite.
    static bool isLive(const void* handle);

  private:
    Property& define(const std::string& name, PropType type, bool readOnly, int fixedDim);

    std::string kind_;
    std::map<std::string, Property> props_;
    std::map<std::string, Property> defaults_;
    std::vector<std::string> order_;
    const std::set<std::string>* rejected_ = nullptr;
    bool open_ = true;
    mutable std::recursive_mutex mutex_;
};

const char* propTypeName(PropType t);

}  // namespace ofxhost
