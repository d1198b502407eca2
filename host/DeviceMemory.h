// Device memory for CUDA renders, through the standard CUDA runtime API (the
// project's CPU runtime or the real one). Without a runtime every call fails.
#pragma once

#include <cstddef>
#include <memory>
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

// The runtime's call trace (the CPU runtime's CUDA_CPU_TRACE): a reading of
// its counters, null when the runtime keeps no trace or it is off, and one
// line of what was asked of the runtime since a reading ("" for null).
using DeviceTraceReading = std::shared_ptr<const void>;
DeviceTraceReading deviceTraceRead();
std::string deviceTraceSince(const DeviceTraceReading& earlier);

}  // namespace ofxhost
