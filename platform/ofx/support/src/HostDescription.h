#ifndef OFXS_HOST_DESCRIPTION_H
#define OFXS_HOST_DESCRIPTION_H

// Internal to the support layer: recording the host given by setHost.

#include "ofxCore.h"

namespace OFX {
namespace Private {
void setHost(OfxHost* host);
}
}  // namespace OFX

#endif
