#pragma once
// Inputs whose bounds differ from the output's. Kernels address every input
// texture as if it covered the output exactly, so such an input is staged
// into an output-sized image first: output pixel (x, y) holds input pixel
// (x, y), and where the input has no pixel the input's edge rule decides.
// An input with the output's bounds is used as it is.

#include <string>
#include <vector>

#include "ofxCore.h"

#include "definition/DefinitionKinds.h"

enum class EdgeRule { Clamp, Repeat, Mirror, Black };

// The rule of an input's border mode; a mode the reader did not recognise
// clamps.
EdgeRule edgeRuleFor(BorderMode mode);

bool sameRect(const OfxRectI& a, const OfxRectI& b);

// The input pixel column or row read for coordinate c of an input covering
// [first, end) under the rule; -1 when the rule reads transparent black.
int edgeCoordinate(int c, int first, int end, EdgeRule rule);

// Packed float RGBA of window (bottom row first) from host pixels of an
// input with the given bounds and signed row stride (pixels is its bottom
// row). Empty when the input or window has no pixels.
std::vector<float> stageForWindow(const void* pixels, int rowBytes, const OfxRectI& inputBounds, const OfxRectI& window,
                                  EdgeRule rule);

// The same for pixels that may be device memory: device rows are brought to
// the host first. False with the reason when a copy fails.
bool stageInputForWindow(const void* pixels, int rowBytes, const OfxRectI& inputBounds, const OfxRectI& window,
                         EdgeRule rule, std::vector<float>& staged, std::string& error);
