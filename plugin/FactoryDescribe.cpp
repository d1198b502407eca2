// The describe action: who the effect is, which contexts and pixels it
// supports, how it may be threaded and rendered, which GPU APIs it renders
// with and which overlay interact draws in the viewer.

#include <chrono>
#include <exception>

#include <cuda_runtime.h>

#include "definition/EmbeddedDefinition.h"
#include "overlays/GenericOverlayInteract.h"
#include "overlays/OverlayDefinitionRegistry.h"
#include "overlays/PointOverlayInteract.h"
#include "plugin/DescribeFailureMessage.h"
#include "plugin/GenericEffectFactory.h"
#include "core/Logger.h"
#include "plugin/OverlayInteractChoice.h"
#include "plugin/PluginGrouping.h"

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// Host capabilities are detected before the other steps because the CUDA warm-up decision and
// attachOverlayInteract both read hostCapabilities. Any exception is logged, shown to the user
// through the host's message suite, and rethrown so the action's status reports it.
void GenericEffectFactory::describe(OFX::ImageEffectDescriptor& desc) {
    Logger& log = Logger::getInstance();
    try {
        const std::string name = definition.getName();
        log.logMessage("🔵 GenericEffectFactory::describe called for '%s'", name.c_str());
        log.logMessage("  Plugin identifier: %s", pluginIdentifier.c_str());
        log.logMessage("  Effect name from XML: %s", name.c_str());
        // Flushing after each stage keeps the log file current up to that point.
        log.flush();

        // Stored in a member so that attachOverlayInteract, called later in this method, can read
        // it.
        hostCapabilities = HostCapabilities::detect();

        setupBasicProperties(desc);
        log.logMessage("setupBasicProperties completed");
        log.flush();

        const std::string description = definition.getDescription();
        log.logMessage("Setting plugin description: '%s'", description.c_str());
        desc.setPluginDescription(description);
        const std::string grouping =
            pluginGrouping(effectVendor(definition.getVendor(), PLUGIN_VENDOR), definition.getCategory());
        log.logMessage("Setting plugin grouping: '%s'", grouping.c_str());
        desc.setPluginGrouping(grouping);
        log.logMessage("Setting plugin label: '%s'", name.c_str());
        desc.setLabel(name);

        setupGPUSupport(desc);

        log.logMessage(LOG_INFO, "Host '%s' reportsCudaSupport: %s", hostCapabilities.displayName.c_str(),
                       boolText(hostCapabilities.reportsCudaSupport));
        if (hostCapabilities.reportsCudaSupport) {
            warmUpCuda();
        } else {
            log.logMessage("Skipping CUDA warm-up (host does not support CUDA rendering)");
        }

        attachOverlayInteract(desc);

        log.logMessage(LOG_INFO, "GenericEffectFactory::describe completed successfully");
        log.flush();
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "EXCEPTION in describe(): %s", e.what());
        log.flush();
        tellHostDescribeFailed(desc, e.what());
        // A bare throw rethrows the original exception with its type intact, so the status mapping
        // in mainEntryStr still applies.
        throw;
    } catch (...) {
        log.logMessage(LOG_ERROR, "UNKNOWN EXCEPTION in describe()");
        log.flush();
        tellHostDescribeFailed(desc, "unknown exception");
        throw;
    }
}

// Transition effects register only the transition context; all other effects register filter and
// general. Float is the only bit depth announced, and the remaining flags turn off single-instance
// mode, host frame threading, multi-resolution, tiles, temporal access, render-twice and multiple
// clip pixel aspect ratios.
void GenericEffectFactory::setupBasicProperties(OFX::ImageEffectDescriptor& desc) {
    Logger& log = Logger::getInstance();
    log.logMessage("setupBasicProperties: Starting");
    if (definition.isTransition()) {
        log.logMessage("setupBasicProperties: Adding TRANSITION context");
        desc.addSupportedContext(OFX::eContextTransition);
        log.logMessage(LOG_INFO, "Registered as TRANSITION context only");
    } else {
        log.logMessage("setupBasicProperties: Adding FILTER context");
        desc.addSupportedContext(OFX::eContextFilter);
        log.logMessage("setupBasicProperties: Adding GENERAL context");
        desc.addSupportedContext(OFX::eContextGeneral);
        log.logMessage(LOG_INFO, "Registered as FILTER context");
    }

    log.logMessage("setupBasicProperties: Adding bit depth Float");
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);

    log.logMessage("setupBasicProperties: Setting basic flags");
    log.logMessage("  setSingleInstance");
    desc.setSingleInstance(false);
    log.logMessage("  setHostFrameThreading");
    desc.setHostFrameThreading(false);
    log.logMessage("  setSupportsMultiResolution");
    desc.setSupportsMultiResolution(false);
    log.logMessage("  setSupportsTiles");
    desc.setSupportsTiles(false);
    log.logMessage("  setTemporalClipAccess");
    desc.setTemporalClipAccess(false);
    log.logMessage("  setRenderTwiceAlways");
    desc.setRenderTwiceAlways(false);
    log.logMessage("  setSupportsMultipleClipPARs");
    desc.setSupportsMultipleClipPARs(false);
    log.logMessage("  setRenderThreadSafety(eRenderInstanceSafe)");
    desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);

    // Both of these are newer properties that some hosts do not know; the
    // effect works without them.
    log.logMessage("  setNoSpatialAwareness");
    // A false return is only logged, and describe continues.
    if (!desc.setNoSpatialAwareness(false)) log.logMessage("  setNoSpatialAwareness not supported by host (skipped)");
    if (!definition.getAccumulationBuffers().empty()) {
        log.logMessage("  setSequentialRender=2 (prefer sequential for accumulation buffers)");
        try {
            // Only effects with accumulation buffers ask for the value 2, which the log above
            // calls "prefer sequential". The property is set by its raw name, and if the host
            // rejects it the only effect is a log line.
            desc.getPropertySet().propSetInt("OfxImageEffectInstancePropSequentialRender", 2, 0, true);
        } catch (...) {
            log.logMessage("  setSequentialRender not supported by host (skipped)");
        }
    }
    log.logMessage("setupBasicProperties: Completed");
}

// Announces a GPU API only when some kernel targets it, either in the main list or in any pipeline
// when multi-pipeline is on. Example: a single CUDA kernel inside a pipeline enables CUDA render
// and stream, and OpenCL stays unannounced.
void GenericEffectFactory::setupGPUSupport(OFX::ImageEffectDescriptor& desc) {
    Logger& log = Logger::getInstance();
    log.logMessage("setupGPUSupport: Starting GPU detection");

    bool hasCuda = false;
    bool hasOpenCL = false;
    bool hasMetal = false;
    auto scan = [&](const std::vector<XMLEffectDefinition::KernelDef>& kernels) {
        for (const auto& kernel : kernels) {
            switch (kernel.platformKind) {
                case KernelPlatform::Cuda:
                    hasCuda = true;
                    break;
                case KernelPlatform::OpenCL:
                    hasOpenCL = true;
                    break;
                case KernelPlatform::Metal:
                    hasMetal = true;
                    break;
                // Kernels of unknown platform announce nothing.
                case KernelPlatform::Unknown:
                    break;
            }
        }
    };
    scan(definition.getKernels());
    // Pipeline kernels count only when hasMultiPipeline is true.
    if (definition.hasMultiPipeline()) {
        for (const auto& process : definition.getPipelines()) scan(process.kernels);
    }
    log.logMessage("setupGPUSupport: hasCuda=%s, hasOpenCL=%s, hasMetal=%s", boolText(hasCuda), boolText(hasOpenCL),
                   boolText(hasMetal));

    if (hasOpenCL) {
        if (desc.setSupportsOpenCLRender(true))
            log.logMessage("setupGPUSupport: OpenCL support enabled");
        else
            log.logMessage("setupGPUSupport: host does not know OpenCL rendering (skipped)");
    }
    if (hasCuda) {
        // Hosts without GPU rendering may not know these properties: the
        // effect then renders from host memory.
        const bool render = desc.setSupportsCudaRender(true);
        // Both setters run even when the first one fails, so the log can report each property on
        // its own.
        const bool stream = desc.setSupportsCudaStream(true);
        if (render && stream)
            log.logMessage("setupGPUSupport: CUDA support enabled with stream support");
        else
            log.logMessage("setupGPUSupport: host does not know CUDA render=%s stream=%s (renders from host memory)",
                           boolText(!render), boolText(!stream));
    }
    // Metal kernels are never announced: this plug-in has no Metal render path.
}

// Creates the CUDA primary context now so that the first render does not pay
// for it. Failures are left for the render path to report.
void GenericEffectFactory::warmUpCuda() {
    Logger& log = Logger::getInstance();
    log.logMessage("Initializing CUDA context (warm-up)...");
    const auto start = std::chrono::steady_clock::now();
    (void)cudaFree(nullptr);
    (void)cudaGetLastError();
    (void)cudaDeviceSynchronize();
    // steady_clock keeps the measured time unaffected by wall-clock changes.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    log.logMessage("CUDA context warm-up complete in %lld ms", static_cast<long long>(elapsed.count()));
}

// chooseOverlayInteract picks one kind from the definition and the host capabilities. XML overlays
// and the audio visualizer both register with the shared overlay registry under the effect name
// and make it active before attaching the generic interact. The centre-point kind attaches the
// point interact without touching the registry, and None attaches nothing.
void GenericEffectFactory::attachOverlayInteract(OFX::ImageEffectDescriptor& desc) {
    Logger& log = Logger::getInstance();
    const std::string name = definition.getName();
    const OverlayInteractChoice choice = chooseOverlayInteract(definition, hostCapabilities);
    log.logMessage(LOG_INFO,
                   "GenericEffectFactory::describe for '%s': hasXmlOverlays=%d, hasCenterParam=%d, "
                   "supportsOverlays=%d, supportsDrawSuite=%d",
                   name.c_str(), choice.hasXmlOverlays, choice.hasCenterParam, hostCapabilities.supportsOverlays,
                   hostCapabilities.supportsDrawSuite);

    OFX::OverlayDefinitionRegistry& registry = OFX::OverlayDefinitionRegistry::getInstance();
    switch (choice.kind) {
        case OverlayInteractKind::XmlOverlays:
            registry.registerOverlays(name, definition.getOverlays(), definition.getOverlayCoordSystem());
            registry.setActiveEffect(name);
            desc.setOverlayInteractDescriptor(OFX::makeGenericOverlayDescriptor());
            log.logMessage(LOG_INFO, "XML overlay interact registered for effect '%s' with %zu overlays", name.c_str(),
                           definition.getOverlays().size());
            break;
        case OverlayInteractKind::CenterPoint:
            desc.setOverlayInteractDescriptor(OFX::makePointOverlayDescriptor());
            log.logMessage(LOG_INFO, "Legacy overlay interact registered for effect '%s'", name.c_str());
            break;
        case OverlayInteractKind::AudioVisualizer:
            // The interact then only serves the audio monitor and the tap keys.
            registry.registerOverlays(name, {}, definition.getOverlayCoordSystem());
            registry.setActiveEffect(name);
            desc.setOverlayInteractDescriptor(OFX::makeGenericOverlayDescriptor());
            log.logMessage(LOG_INFO, "Audio visualizer overlay interact registered for effect '%s'", name.c_str());
            break;
        case OverlayInteractKind::None:
            break;
    }
}
