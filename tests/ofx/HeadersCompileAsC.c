/* Every C API header must stand alone as C: hosts written in C include them. */
#include "ofxCore.h"
#include "ofxDrawSuite.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxPixels.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

int ofx_headers_compile_as_c(void) { return (int)sizeof(OfxImageEffectSuiteV1); }
