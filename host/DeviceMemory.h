// Device memory for CUDA renders, through the standard CUDA runtime API (the
// project's CPU runtime or the real one). Without a runtime every call fails.
#pragma once

#include <cstddef>
#include <string>

namespace ofxhost {

bool deviceAvailable();
void* deviceAlloc(size_t bytes, std::string& error);
void deviceFree(void* p);
// Row-by-row copies between host rows and a device block with its own pitch.
bool copyToDevice(void* dst, size_t dstPitch, const void* src, size_t srcPitch, size_t widthBytes, size_t rows,
                  std::string& error);
bool copyFromDevice(void* dst, size_t dstPitch, const void* src, size_t srcPitch, size_t widthBytes, size_t rows,
                    std::string& error);
void* streamCreate(std::string& error);
bool streamSynchronize(void* stream, std::string& error);
void streamDestroy(void* stream);

}  // namespace ofxhost
