#pragma once
// Turns the parameters of an effect definition into host parameter
// descriptors, and lays them out: either the single-page layout (parameters
// created first, then grouped) or the paged layout (parameters created where
// the layout first references them, pages padded to whole tabs).
//
// Holds no state: make one on the stack for one describe-in-context call.

#include <map>
#include <string>

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffect.h"

class XMLParameterManager {
  public:
    using PageMap = std::map<std::string, OFX::PageParamDescriptor*>;
    using ParameterDef = XMLEffectDefinition::ParameterDef;

    // Creates every definition parameter in definition order (making the page
    // "Main" when pages is empty). Unsupported types are skipped with a
    // warning. False when a parameter could not be created.
    bool createParameters(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc, PageMap& pages);

    // Creates one parameter found by name. Throws std::out_of_range for an
    // unknown name and std::runtime_error for a name already in use. Returns
    // null for a type the host cannot show.
    OFX::ParamDescriptor* createSingleParam(const std::string& paramName, const XMLEffectDefinition& definition,
                                            OFX::ImageEffectDescriptor& desc);

    // Single-page layout: definition groups as "_grp_" group parameters on the
    // first page, each parenting its already created parameters.
    bool organizeUI(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc, PageMap& pages);

    // Paged layout: pages, groups and parameters in layout order, each page
    // padded to whole tabs, with overflow pages for wide content.
    bool createAndOrganizeWithPages(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                                    PageMap& pages);

    OFX::DoubleParamDescriptor* createDoubleParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::IntParamDescriptor* createIntParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::BooleanParamDescriptor* createBooleanParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::ChoiceParamDescriptor* createChoiceParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::RGBParamDescriptor* createColorParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::Double2DParamDescriptor* createVec2Param(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::Double3DParamDescriptor* createVec3Param(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::RGBAParamDescriptor* createColorRGBAParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::StringParamDescriptor* createStringParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::StringParamDescriptor* createFilePathParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    OFX::PushButtonParamDescriptor* createPushButtonParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);
    // Null (with an ERROR line) on hosts without parametric parameters.
    OFX::ParametricParamDescriptor* createCurveParam(const ParameterDef& param, OFX::ImageEffectDescriptor& desc);

    OFX::PageParamDescriptor* createPage(const std::string& pageName, OFX::ImageEffectDescriptor& desc);

    // Sets the hint, with " (width-dependent)", " (height-dependent)" or
    // " (dimension-dependent)" appended for "width", "height" and "xy".
    void applyResolutionDependency(OFX::ParamDescriptor& param, ResolutionDependency resolution,
                                   const std::string& hint);

  private:
    // Dispatch on the definition type; null for an unsupported type.
    OFX::ParamDescriptor* createByType(const ParameterDef& param, OFX::ImageEffectDescriptor& desc, bool& supported);
    OFX::GroupParamDescriptor& defineLayoutGroup(const XMLEffectDefinition::UIGroupDef& group,
                                                 OFX::ImageEffectDescriptor& desc);
};
