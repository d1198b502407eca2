// The built-in host profiles and the choice among them by host name.

#include "plugin/HostCapabilities.h"
#include "plugin/HostProfiles.h"
#include "core/Logger.h"

namespace {

// Each profile starts from a default-constructed record, so any switch not set here stays false
// and backwardJumpTolerance stays 0. Resolve is the only profile with a nonzero tolerance (15
// frames).
HostCapabilities makeResolveProfile() {
    HostCapabilities caps;
    caps.kind = HostKind::Resolve;
    caps.hostName = "DaVinciResolve";
    caps.displayName = "Resolve";
    caps.resetOptions = true;
    caps.supportsDrawSuite = true;
    caps.reportsCudaSupport = true;
    caps.backwardJumpTolerance = 15.0;
    caps.mayCapAuxInputs = true;
    return caps;
}

// Flame is the only profile that turns on the paged layout (supportsPages) and the overlay toggle.
HostCapabilities makeFlameProfile() {
    HostCapabilities caps;
    caps.kind = HostKind::Flame;
    caps.hostName = "com.autodesk.flame";
    caps.displayName = "Flame";
    caps.supportsPages = true;
    caps.supportsDrawSuite = true;
    caps.supportsOverlayToggle = true;
    caps.cudaFallback = true;
    caps.metalFallback = true;
    caps.presetPrePop = true;
    return caps;
}

// profileForHostName replaces this hostName with the name the host reported, because many
// different names match Nuke.
HostCapabilities makeNukeProfile() {
    HostCapabilities caps;
    caps.kind = HostKind::Nuke;
    caps.hostName = "uk.co.thefoundry.nuke";
    caps.displayName = "Nuke";
    caps.resetOptions = true;
    caps.reportsCudaSupport = true;
    caps.metalFallback = true;
    caps.presetPrePop = true;
    return caps;
}

HostCapabilities makeFusionProfile() {
    HostCapabilities caps;
    caps.kind = HostKind::Fusion;
    caps.hostName = "com.blackmagicdesign.Fusion";
    caps.displayName = "Fusion";
    caps.resetOptions = true;
    caps.reportsCudaSupport = true;
    caps.cudaFallback = true;
    caps.metalFallback = true;
    return caps;
}

// Plain substring search, case-sensitive, which is why hostKindForName tests "nuke" and "Nuke"
// separately.
bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

// Kind stays Unknown and every switch except presetPrePop stays off. It sits outside the anonymous
// namespace because HostCapabilities::detect calls it when there is no host description.
HostCapabilities makeDefaultProfile() {
    HostCapabilities caps;
    caps.hostName = "unknown";
    caps.displayName = "Unknown Host";
    caps.presetPrePop = true;
    return caps;
}

// Resolve, Flame and Fusion match only their exact names, while Nuke also matches any name
// containing "nuke" or "Nuke". For example, "davinciresolve" gives Unknown, but any name
// containing "Nuke" gives Nuke.
HostKind hostKindForName(const std::string& reportedName) {
    if (reportedName == "DaVinciResolve") return HostKind::Resolve;
    if (reportedName == "com.autodesk.flame") return HostKind::Flame;
    if (reportedName == "uk.co.thefoundry.nuke" || contains(reportedName, "nuke") || contains(reportedName, "Nuke")) {
        return HostKind::Nuke;
    }
    if (reportedName == "com.blackmagicdesign.Fusion") return HostKind::Fusion;
    return HostKind::Unknown;
}

HostCapabilities HostCapabilities::profileForHostName(const std::string& reportedName) {
    switch (hostKindForName(reportedName)) {
        case HostKind::Resolve:
            return makeResolveProfile();
        case HostKind::Flame:
            return makeFlameProfile();
        // Nuke keeps the name as reported, so a variant name still shows in the record.
        case HostKind::Nuke: {
            HostCapabilities caps = makeNukeProfile();
            caps.hostName = reportedName;
            return caps;
        }
        case HostKind::Fusion:
            return makeFusionProfile();
        case HostKind::Unknown:
            break;
    }

    // For an unknown host, the reported name becomes both hostName and displayName, and the log
    // lines show it. An empty reported name leaves both empty.
    HostCapabilities caps = makeDefaultProfile();
    caps.hostName = reportedName;
    caps.displayName = reportedName;
    Logger::getInstance().logMessage(
        LOG_INFO, "HostCapabilities: Unknown host '%s' — using conservative default profile", reportedName.c_str());
    return caps;
}
