#pragma once
// The shape of image the render path can read from or write into: 32-bit
// float RGBA with a positive size and rows that hold at least one row of
// pixels, stored bottom-up (positive row bytes) or top-down (negative).

#include <string>

// Empty when an image of this shape can be rendered, else the reason.
std::string describeImageProblem(int width, int height, int rowBytes, bool floatDepth, bool rgba);
