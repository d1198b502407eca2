/*
 * Builds the capability record for the running host. It reads the OpenFX host description, picks
 * the built-in profile by the reported host name, then copies over the overlay flag and the
 * version numbers the host reports. Without a description it returns the default profile. It logs
 * the host's identity, its raw GPU flags and the chosen profile's switches, so the log shows how a
 * host was matched.
 */
#include "plugin/HostCapabilities.h"

#include "ofxsImageEffect.h"
#include "plugin/HostProfiles.h"
#include "core/Logger.h"

HostCapabilities HostCapabilities::detect() {
    Logger& log = Logger::getInstance();
    const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
    if (host == nullptr) {
        log.logMessage(LOG_ERROR, "HostCapabilities::detect() - no host description available, using default profile");
        return makeDefaultProfile();
    }

    // Of the behaviour switches, only supportsOverlays is taken from the host. Every other switch
    // keeps the value its profile set, whatever the host reports.
    HostCapabilities caps = profileForHostName(host->hostName);
    caps.supportsOverlays = host->supportsOverlays;
    caps.hostVersionMajor = host->versionMajor;
    caps.hostVersionMinor = host->versionMinor;
    caps.hostVersionMicro = host->versionMicro;
    caps.hostVersionLabel = host->versionLabel;
    caps.apiVersionMajor = host->APIVersionMajor;
    caps.apiVersionMinor = host->APIVersionMinor;

    log.logMessage(LOG_INFO,
                   "HostCapabilities: Host identity — name='%s', label='%s', version=%d.%d.%d ('%s'), API=%d.%d",
                   host->hostName.c_str(), host->hostLabel.c_str(), caps.hostVersionMajor, caps.hostVersionMinor,
                   caps.hostVersionMicro, caps.hostVersionLabel.c_str(), caps.apiVersionMajor, caps.apiVersionMinor);
    // These GPU flags are only logged. reportsCudaSupport and the CUDA and Metal fallbacks come
    // from the profile alone.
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
