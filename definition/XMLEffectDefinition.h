#pragma once
// In-memory form of one effect definition: everything the framework needs to
// describe an effect to the host and to render it. Filled once by the XML
// reader, optionally completed by synthesizeDefaultPages, then read-only (and
// safe to read from any thread). All nested records are plain values; lists
// keep document order.

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "definition/DefinitionKinds.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

class XMLEffectDefinition {
  public:
    enum OverlayCoordSystem {
        COORD_UV = 0,               // 0 to 1 across the image
        COORD_CENTERED = 1,         // -0.5 to 0.5
        COORD_CENTERED_ASPECT = 2,  // centred and aspect-corrected
    };

    struct InputDef {
        std::string name;
        std::string label;
        bool optional = false;
        std::string borderMode = "clamp";   // clamp, repeat, mirror, black
        std::string noInputMode = "error";  // error, black, white, transparent
        BorderMode border = BorderMode::Clamp;
        NoInputMode noInput = NoInputMode::Error;
        std::string route;  // see routeModeToInt
        int isMask = -1;    // -1 not stated, 1 true, 0 false
    };

    struct ResourceDef {
        std::string name;
        std::string file;
        int channels = 4;                // 1 to 4
        std::string sampler = "linear";  // linear, nearest
        std::string wrap = "mirror";     // clamp, repeat, mirror
        ResourceSampler samplerKind = ResourceSampler::Linear;
        ResourceWrap wrapKind = ResourceWrap::Mirror;
    };

    struct ParameterOptionDef {
        std::string value;
        std::string label;
    };

    struct ParameterComponentDef {
        std::string name;
        ComponentChannel channel = ComponentChannel::Unknown;
        double defaultValue = 0.0;
        double minValue = 0.0;
        double maxValue = 1.0;
        double increment = 0.01;
    };

    struct ParameterDef {
        std::string name;
        // double, float, int, bool, string, filepath, pushbutton, curve,
        // choice, color, vec2, vec3, color_rgba (or any other text)
        std::string type;
        ParamType kind = ParamType::Unknown;
        std::string label;
        std::string hint;
        double defaultValue = 0.0;  // numeric types; choice: default option index
        double minValue = 0.0;
        double maxValue = 0.0;
        double displayMin = 0.0;
        double displayMax = 0.0;
        double increment = 0.0;
        std::string defaultShape;                       // curve
        CurveShape curveShape = CurveShape::Linear;     // curve
        int curveBackground = 0;                        // curve
        std::vector<ParameterOptionDef> options;        // choice
        std::vector<ParameterComponentDef> components;  // color, vec2, vec3, color_rgba
        std::string defaultString;                      // string, filepath
        bool mustExist = true;                          // filepath
        bool defaultBool = false;                       // bool
        std::string resDependent;
        ResolutionDependency resolution = ResolutionDependency::None;
    };

    struct UIParameterDef {
        std::string name;
    };

    struct UIColumnDef {
        std::string name;
        std::string tooltip;
        std::vector<UIParameterDef> parameters;
    };

    struct UIGroupDef {
        std::string name;
        std::string tooltip;
        bool open = false;
        std::vector<UIColumnDef> columns;
        std::vector<UIParameterDef> parameters;  // direct references
    };

    struct UIPageItemDef {
        static constexpr int KIND_GROUP = 0;
        static constexpr int KIND_TOP_LEVEL = 1;
        int kind = KIND_GROUP;
        std::string groupName;  // empty for the top-level block
    };

    struct UIPageDef {
        std::string name;
        std::vector<UIPageItemDef> items;
    };

    struct KernelDef {
        std::string platform;  // cuda, opencl, metal
        KernelPlatform platformKind = KernelPlatform::Unknown;
        std::string file;  // selects the compiled kernel
        int executions = 1;
        std::string dispatch = "image";  // image: one thread per pixel; count: per buffer element
        DispatchMode dispatchMode = DispatchMode::Image;
        std::string buffer;  // device buffer for dispatch "count"
    };

    struct StepKernelDef {
        std::string platform;
        KernelPlatform platformKind = KernelPlatform::Unknown;
        std::string file;
    };

    struct PipelineStepDef {
        std::string name;
        int executions = 1;
        std::vector<StepKernelDef> kernels;
    };

    struct PipelineDef {
        std::string name;
        std::vector<KernelDef> kernels;
        std::string executions;  // empty (1), a decimal count, or "param:<name>"
        std::string initialization;
    };

    struct IdentityConditionDef {
        std::string parameterName;
        std::string op;  // equal, notEqual, lessThan, lessEqual, greaterThan, greaterEqual
        IdentityOperator opKind = IdentityOperator::Unknown;
        double value = 0.0;
    };

    struct AccumulationBufferDef {
        std::string name;
        std::string strobeParam;
        std::string sourceProcess;
    };

    struct DeviceBufferDef {
        std::string name;
        std::string type;  // float, float2, float3, float4, int, uint32, uint64
        DeviceBufferType elementType = DeviceBufferType::Unknown;
        std::string count;  // a decimal number, "image", or "param:<name>"
    };

    struct AudioReactiveTargetDef {
        std::string name;
    };

    struct AudioReactiveDef {
        int slots = 0;  // 0: not audio-reactive
        std::vector<AudioReactiveTargetDef> targets;
    };

    struct OverlayColorDef {
        float r = 1.0f;
        float g = 1.0f;
        float b = 1.0f;
        bool specified = false;
    };

    struct OverlayDef {
        static constexpr int TYPE_POINT = 0;
        static constexpr int TYPE_RADIUS = 1;
        static constexpr int TYPE_SCALE2D = 2;
        static constexpr int TYPE_VSLIDER = 3;
        static constexpr int TYPE_VECTOR = 4;
        static constexpr int TYPE_ELLIPSE = 5;
        static constexpr int TYPE_LINE = 6;
        static constexpr int TYPE_QUALIFIER = 7;

        int type = TYPE_POINT;
        std::string param;
        std::string style;
        std::string center;
        float fixedX = 0.5f;
        std::string visibleWhen;
        OverlayColorDef color;
        std::string label;
        std::string direction;
        std::string magnitude;
        float fixedMagnitude = 0.1f;
        std::string angle;
        std::vector<OverlayDef> children;
    };

    // For parseFromEmbeddedXML.
    XMLEffectDefinition();
    // Parses the definition file at path; throws what parseXML throws.
    explicit XMLEffectDefinition(const std::string& path);

    // Reads a definition compiled into the plug-in. Returns false (after
    // logging the reason at ERROR) on any failure; never throws. When given,
    // errorMessage receives the logged reason and errorOffset the byte offset
    // in xmlContent where it was found (-1 when unknown).
    bool parseFromEmbeddedXML(const char* xmlContent, std::string* errorMessage = nullptr,
                              std::ptrdiff_t* errorOffset = nullptr);
    // Reads a definition file; also accepts the older pipeline forms. Throws
    // DefinitionError (a std::runtime_error carrying the byte offset of the
    // fault) with the reason on failure.
    void parseXML(const std::string& path);

    // Gives a definition with groups or top-level parameters but no pages a
    // page layout of manageable size. Leaves explicit pages alone.
    void synthesizeDefaultPages();

    std::string getName() const { return name; }
    std::string getCategory() const { return category; }
    // Who makes the effect; empty when the definition does not say.
    std::string getVendor() const { return vendor; }
    std::string getDescription() const { return description; }
    std::string getVersion() const { return version; }
    std::string getDebugLevel() const { return debugLevel; }
    DebugLevelSetting getDebugLevelSetting() const { return debugLevelSetting; }
    std::string getContext() const { return context; }
    bool isFrameVarying() const { return frameVarying; }
    bool isTransition() const { return context == "transition"; }

    const std::vector<InputDef>& getInputs() const { return inputs; }
    const std::vector<ResourceDef>& getBundledResources() const { return bundledResources; }
    const std::vector<ParameterDef>& getParameters() const { return parameters; }
    const std::vector<UIGroupDef>& getUIGroups() const { return uiGroups; }
    const std::vector<UIPageDef>& getUIPages() const { return uiPages; }
    const std::vector<UIParameterDef>& getUITopLevelParams() const { return uiTopLevelParams; }
    const std::vector<KernelDef>& getKernels() const { return kernels; }
    const std::vector<PipelineStepDef>& getPipelineSteps() const { return pipelineSteps; }
    const std::vector<IdentityConditionDef>& getIdentityConditions() const { return identityConditions; }
    const std::vector<PipelineDef>& getPipelines() const { return pipelines; }
    const std::vector<AccumulationBufferDef>& getAccumulationBuffers() const { return accumulationBuffers; }
    const std::vector<DeviceBufferDef>& getDeviceBuffers() const { return deviceBuffers; }
    const std::vector<OverlayDef>& getOverlays() const { return overlays; }
    std::string getEffectExecutions() const { return effectExecutions; }
    const AudioReactiveDef& getAudioReactive() const { return audioReactive; }
    OverlayCoordSystem getOverlayCoordSystem() const { return overlayCoordSystem; }

    bool hasUIPages() const { return !uiPages.empty(); }
    bool hasMultiPipeline() const { return !pipelines.empty(); }
    bool hasOverlays() const { return !overlays.empty(); }
    bool hasPipeline() const { return hasPipeline_; }
    bool hasAudioReactive() const { return audioReactive.slots > 0; }

    // Throws std::out_of_range("Parameter not found: <name>").
    const ParameterDef& getParameter(const std::string& paramName) const;

    // Queries over the flat kernel list of the older file form; definitions
    // written with processes give an empty list and zero counts.
    std::vector<KernelDef> getKernelsForPlatform(const std::string& platform) const;
    int getTotalPasses(const std::string& platform) const;
    // The same, by kind.
    std::vector<KernelDef> getKernelsForPlatform(KernelPlatform platform) const;
    int getTotalPasses(KernelPlatform platform) const;
    int getTotalKernels(const std::string& platform) const;

    // "error" 0, "black" 1, "white" 2, "transparent" 3, anything else 2.
    static int noInputModeToInt(const std::string& mode);
    static int noInputModeToInt(NoInputMode mode);
    // "r" 0, "g" 1, "b" 2, "luminance" 3, "rgb" 4, "none" 5, anything else -1.
    static int routeModeToInt(const std::string& route);
    // Empty: white, not specified. "#rrggbb", "#rgb", "r,g,b" or a colour name.
    static OverlayColorDef parseOverlayColor(const std::string& text);

  private:
    void parseEffectMetadata(const pugi::xml_node& effectNode);
    void parseInputs(const pugi::xml_node& inputsNode);
    void parseResources(const pugi::xml_node& resourcesNode);
    void parseParameters(const pugi::xml_node& parametersNode);
    void parseUI(const pugi::xml_node& uiNode);
    void parsePages(const pugi::xml_node& pagesNode);
    void parseAccumulationBuffers(const pugi::xml_node& buffersNode);
    void parseDeviceBuffers(const pugi::xml_node& buffersNode);
    void parseAudioReactive(const pugi::xml_node& audioNode);
    void parsePipelines(const pugi::xml_node& pipelineNode);
    PipelineDef parsePipelineDef(const pugi::xml_node& processNode);
    void parseIdentityConditions(const pugi::xml_node& conditionsNode);
    void parseOverlays(const pugi::xml_node& overlaysNode);
    // False for an element that is not an overlay type. depth counts the
    // overlays this one is nested in.
    bool parseOverlayDef(const pugi::xml_node& overlayNode, OverlayDef& overlay, int depth = 0);
    void parsePipeline(const pugi::xml_node& pipelineNode);
    void parseKernels(const pugi::xml_node& kernelsNode);
    // The sections every form shares, from metadata to audio_reactive.
    void parseCommonSections(const pugi::xml_node& effectNode);
    // The embedded form; throws what parseFromEmbeddedXML reports.
    void parseEmbeddedSections(const char* xmlContent);

    // The parsed document, kept alive with the definition (shared by copies).
    std::shared_ptr<pugi::xml_document> document;

    std::string name;
    std::string category;
    std::string vendor;
    std::string description;
    std::string version;
    std::string debugLevel;
    DebugLevelSetting debugLevelSetting = DebugLevelSetting::Unset;
    std::string context = "filter";
    bool frameVarying = true;
    std::vector<InputDef> inputs;
    std::vector<ResourceDef> bundledResources;
    std::vector<ParameterDef> parameters;
    std::map<std::string, size_t> parameterIndex;
    std::vector<UIGroupDef> uiGroups;
    std::vector<UIPageDef> uiPages;
    std::vector<UIParameterDef> uiTopLevelParams;
    std::vector<KernelDef> kernels;
    bool hasPipeline_ = false;
    std::vector<PipelineStepDef> pipelineSteps;
    std::vector<IdentityConditionDef> identityConditions;
    std::vector<PipelineDef> pipelines;
    std::string effectExecutions;
    std::vector<AccumulationBufferDef> accumulationBuffers;
    std::vector<DeviceBufferDef> deviceBuffers;
    AudioReactiveDef audioReactive;
    std::vector<OverlayDef> overlays;
    OverlayCoordSystem overlayCoordSystem = COORD_UV;
};
