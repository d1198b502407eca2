#include "plugin/HostCapabilities.h"

#include "ofxsImageEffect.h"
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

HostCapabilities makeDefaultProfile() {
    HostCapabilities caps;
    caps.hostName = "unknown";
    caps.displayName = "Unknown Host";
    caps.presetPrePop = true;
    return caps;
}

bool contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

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
    Logger::getInstance().logMessage(LOG_INFO, "HostCapabilities: Unknown host '%s' — using conservative default profile",
                                     reportedName.c_str());
    return caps;
}

HostCapabilities HostCapabilities::detect() {
    Logger& log = Logger::getInstance();
    const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
    if (host == nullptr) {
        log.logMessage(LOG_ERROR, "HostCapabilities::detect() - no host description available, using default profile");
        return makeDefaultProfile();
    }

    HostCapabilities caps = profileForHostName(host->hostName);
    caps.supportsOverlays = host->supportsOverlays;
    caps.hostVersionMajor = host->versionMajor;
    caps.hostVersionMinor = host->versionMinor;
    caps.hostVersionMicro = host->versionMicro;
    caps.hostVersionLabel = host->versionLabel;
    caps.apiVersionMajor = host->APIVersionMajor;
    caps.apiVersionMinor = host->APIVersionMinor;

    log.logMessage(LOG_INFO, "HostCapabilities: Host identity — name='%s', label='%s', version=%d.%d.%d ('%s'), API=%d.%d",
                   host->hostName.c_str(), host->hostLabel.c_str(), caps.hostVersionMajor, caps.hostVersionMinor,
                   caps.hostVersionMicro, caps.hostVersionLabel.c_str(), caps.apiVersionMajor, caps.apiVersionMinor);
    log.logMessage(LOG_INFO,
                   "HostCapabilities: RAW OFX host desc — supportsCudaRender=%d, supportsCudaStream=%d, "
                   "supportsOpenCLRender=%d, supportsMetalRender=%d",
                   host->supportsCudaRender ? 1 : 0, host->supportsCudaStream ? 1 : 0,
                   host->supportsOpenCLRender ? 1 : 0, host->supportsMetalRender ? 1 : 0);
    log.logMessage(LOG_INFO,
                   "HostCapabilities: Profile '%s' — pages=%d, resetOptions=%d, presetPrePop=%d, cudaReported=%d, "
                   "cudaFallback=%d, metalFallback=%d, drawSuite=%d, mayCapAuxInputs=%d",
                   caps.displayName.c_str(), caps.supportsPages, caps.resetOptions, caps.presetPrePop,
                   caps.reportsCudaSupport, caps.cudaFallback, caps.metalFallback, caps.supportsDrawSuite,
                   caps.mayCapAuxInputs);
    return caps;
}
