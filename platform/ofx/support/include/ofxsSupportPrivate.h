#ifndef OFXS_SUPPORT_PRIVATE_H
#define OFXS_SUPPORT_PRIVATE_H

// The host and its suites as fetched at load time. Suites the host does not
// offer are null.

#include "ofxDrawSuite.h"
#include "ofxTimeLine.h"
#include "ofxsCore.h"

namespace OFX {
namespace Private {

extern OfxHost* gHost;
extern const OfxPropertySuiteV1* gPropSuite;
extern const OfxImageEffectSuiteV1* gEffectSuite;
extern const OfxParameterSuiteV1* gParamSuite;
extern const OfxParametricParameterSuiteV1* gParametricParameterSuite;
extern const OfxMemorySuiteV1* gMemorySuite;
extern const OfxMultiThreadSuiteV1* gThreadSuite;
extern const OfxMessageSuiteV1* gMessageSuite;
extern const OfxMessageSuiteV2* gMessageSuiteV2;
extern const OfxInteractSuiteV1* gInteractSuite;
extern const OfxDrawSuiteV1* gDrawSuite;
extern const OfxTimeLineSuiteV1* gTimeLineSuite;

// Writes a property the standard lets a host not know: "unknown to the host"
// is no error (false, and the caller goes on); any other refusal throws.
template <class Write>
bool writeOptional(Write write) {
    try {
        write();
        return true;
    } catch (const Exception::PropertyUnknownToHost&) {
        return false;
    }
}

// Fetches the suites from gHost (once); throws Exception::HostInadequate
// when the property, image effect or parameter suite is missing.
void fetchSuites();

}  // namespace Private
}  // namespace OFX

#endif  // OFXS_SUPPORT_PRIVATE_H
