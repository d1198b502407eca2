#pragma once
// What the running OpenFX host really supports, as far as this plug-in is
// concerned. Several host differences cannot be read from the host's property
// set, so the record names the host and carries the behaviour switches the
// plug-in applies for it: a built-in profile chosen by host name, overlaid
// with the few values the host reports itself.
//
// The factory detects once at describe time; every effect instance detects
// again and keeps its own copy. A record is a plain value.

#include <string>

// The hosts with a built-in profile.
enum class HostKind { Resolve, Flame, Nuke, Fusion, Unknown };

// The kind of a reported host name. Case-sensitive, except that any name
// containing "nuke" or "Nuke" is Nuke.
HostKind hostKindForName(const std::string& reportedName);

struct HostCapabilities {
    HostKind kind = HostKind::Unknown;
    std::string hostName;     // the host the profile applies to (Nuke and unknown hosts: as reported)
    std::string displayName;  // short name for log lines ("Resolve", "Flame", ...)
    int hostVersionMajor = 0;
    int hostVersionMinor = 0;
    int hostVersionMicro = 0;
    std::string hostVersionLabel;
    int apiVersionMajor = 0;
    int apiVersionMinor = 0;
    bool resetOptions = false;           // reported only
    bool supportsPages = false;          // paged layout and page synthesis
    bool supportsOverlays = false;       // always the host's own flag
    bool supportsDrawSuite = false;      // reported only
    bool supportsOverlayToggle = false;  // adds the "show_overlays" toggle
    bool reportsCudaSupport = false;     // renders through CUDA: warm up at describe time
    bool cudaFallback = false;           // may render on a CUDA stream of our own
    bool metalFallback = false;          // reported only
    double backwardJumpTolerance = 0.0;  // frames the render time may step back before history breaks
    bool presetPrePop = false;           // preset dropdowns filled at describe time
    bool mayCapAuxInputs = false;        // offer the "_aux_input2_feeds" routing selector

    // The record for the running host: never fails. Without a host
    // description the default profile is returned (with an ERROR line).
    static HostCapabilities detect();

    // The built-in profile for a reported host name, before anything the host
    // reports itself is overlaid. Matching is case-sensitive.
    static HostCapabilities profileForHostName(const std::string& reportedName);
};
