// The built-in host profiles and the choice among them by host name.

#include "plugin/HostCapabilities.h"
#include "plugin/HostProfiles.h"
#include "plugin/Logger.h"

namespace {

HostCapabilities makeResolveProfile() {
    HostCapabilities caps;
    caps.hostName = "DaVinciResolve";
    caps.displayName = "Resolve";
    caps.resetOptions = true;
    caps.supportsDrawSuite = true;
    caps.reportsCudaSupport = true;
    caps.backwardJumpTolerance = 15.0;
    caps.mayCapAuxInputs = true;
    return caps;
}

HostCapabilities makeFlameProfile() {
    HostCapabilities caps;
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

HostCapabilities makeNukeProfile() {
    HostCapabilities caps;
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
    caps.hostName = "com.blackmagicdesign.Fusion";
    caps.displayName = "Fusion";
    caps.resetOptions = true;
    caps.reportsCudaSupport = true;
    caps.cudaFallback = true;
    caps.metalFallback = true;
    return caps;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

HostCapabilities makeDefaultProfile() {
    HostCapabilities caps;
    caps.hostName = "unknown";
    caps.displayName = "Unknown Host";
    caps.presetPrePop = true;
    return caps;
}

HostCapabilities HostCapabilities::profileForHostName(const std::string& reportedName) {
    if (reportedName == "DaVinciResolve") return makeResolveProfile();
    if (reportedName == "com.autodesk.flame") return makeFlameProfile();
    if (reportedName == "uk.co.thefoundry.nuke" || contains(reportedName, "nuke") || contains(reportedName, "Nuke")) {
        HostCapabilities caps = makeNukeProfile();
        caps.hostName = reportedName;
        return caps;
    }
    if (reportedName == "com.blackmagicdesign.Fusion") return makeFusionProfile();

    HostCapabilities caps = makeDefaultProfile();
    caps.hostName = reportedName;
    caps.displayName = reportedName;
    Logger::getInstance().logMessage(
        LOG_INFO, "HostCapabilities: Unknown host '%s' — using conservative default profile", reportedName.c_str());
    return caps;
}
