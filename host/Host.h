// The host: its identity and property set, the suites it hands out, and the
// policy for parameter writes made by plug-ins.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/ImageLayout.h"
#include "host/PropertySet.h"
#include "host/Trace.h"
#include "ofxCore.h"

namespace ofxhost {

struct HostOptions {
    std::string name = "ofxhost";
    std::string label = "ofxhost";
    // NAME=VALUE overrides of host properties, applied in order.
    std::vector<std::pair<std::string, std::string>> props;
    // Properties the host refuses to set on descriptors.
    std::set<std::string> rejected;
    // Offer CUDA rendering and hand out device images.
    bool cuda = false;
    // ---- image layouts, abort and concurrency ----
    // Row padding (bytes, a multiple of 4), row order and bounds of the
    // images handed to plug-ins.
    LayoutOptions layout;
    // A fresh output buffer for every frame, the previous one kept alive so
    // that its address is never handed out twice in a row.
    bool rotateOutputs = false;
    // The abort check answers true this many milliseconds into a render
    // (negative: never).
    int abortAfterMs = -1;
    // Deliver instance-changed for plug-in writes inside the write call
    // (as some hosts do) instead of after the running action returns.
    bool nestedNotify = false;
    // Threads for the multithread suite (0: the machine's cores).
    int threads = 0;
    // Seconds the whole command may take before it is ended with a report
    // naming the action that was running (0: no limit).
    int timeoutSeconds = 0;
    // Strict profile: only the core properties are known, optional suites
    // are left out, mistyped writes fail loudly.
    bool strict = false;
    // Properties answered kOfxStatErrUnknown on every set (--unknown-prop).
    std::set<std::string> unknownProps;
    // Suites fetchSuite answers with null (--no-suite).
    std::set<std::string> absentSuites;
    // Frames per second of the project, its clips and the effect
    // (--frame-rate).
    double frameRate = 24.0;
};

class Instance;

class Host {
  public:
    explicit Host(HostOptions options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host that serves suite calls (one per process at a time).
    static Host* current();

    const HostOptions& options() const { return options_; }
    PropertySet& props() { return props_; }
    Trace& trace() { return trace_; }
    OfxHost* ofxHost() { return &ofxHost_; }
    const void* fetchSuite(const std::string& name, int version);

    // Applies the --host-prop overrides; false with error for a bad one.
    bool applyOverrides(std::string& error);
    bool cudaAvailable() const;
    // Whether plug-ins may see the property at all (the strict profile and
    // --unknown-prop hide the others behind kOfxStatErrUnknown).
    bool knowsProperty(const std::string& name) const;

    // Time line shared by all instances (read by renders running at once).
    std::atomic<double> time{0.0};
    double timeFirst = 0.0, timeLast = 0.0;

  private:
    HostOptions options_;
    PropertySet props_{"host"};
    Trace trace_;
    OfxHost ofxHost_{};
};

// Parses NAME=VALUE text into a property of the given set: the existing
// property's type decides how the comma-separated values are read; a new
// property is an int, a double or a string by the look of its values.
bool setPropertyFromText(PropertySet& set, const std::string& name, const std::string& value, std::string& error);

}  // namespace ofxhost
