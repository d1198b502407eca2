// Error codes, their standard names and strings, and the per-thread last
// error.

#include <cstring>

#include "Internal.h"

namespace {

// Each row links an error code to its enumerator spelling (used by errorFromName and
// cudaGetErrorName) and its message.
struct ErrorText {
    int code;
    const char* name;
    const char* text;
};

// #code turns the enumerator into a string, so each name matches its identifier exactly. For
// example, ERR(cudaErrorInvalidValue, ...) yields the name "cudaErrorInvalidValue".
#define ERR(code, text) \
    { code, #code, text }
constexpr ErrorText ERROR_TEXTS[] = {
    ERR(cudaSuccess, "no error"),
    ERR(cudaErrorInvalidValue, "invalid argument"),
    ERR(cudaErrorMemoryAllocation, "out of memory"),
    ERR(cudaErrorInitializationError, "initialization error"),
    ERR(cudaErrorCudartUnloading, "driver shutting down"),
    ERR(cudaErrorInvalidConfiguration, "invalid configuration argument"),
    ERR(cudaErrorInvalidPitchValue, "invalid pitch argument"),
    ERR(cudaErrorInvalidSymbol, "invalid device symbol"),
    ERR(cudaErrorInvalidHostPointer, "invalid host pointer"),
    ERR(cudaErrorInvalidDevicePointer, "invalid device pointer"),
    ERR(cudaErrorInvalidTexture, "invalid texture reference"),
    ERR(cudaErrorInvalidTextureBinding, "texture is not bound to a pointer"),
    ERR(cudaErrorInvalidChannelDescriptor, "invalid channel descriptor"),
    ERR(cudaErrorInvalidMemcpyDirection, "invalid copy direction for memcpy"),
    ERR(cudaErrorInvalidFilterSetting, "linear filtering not supported for non-float type"),
    ERR(cudaErrorInvalidNormSetting, "read as normalized float not supported for 32-bit non float type"),
    ERR(cudaErrorInsufficientDriver, "CUDA driver version is insufficient for CUDA runtime version"),
    ERR(cudaErrorInvalidSurface, "invalid surface reference"),
    ERR(cudaErrorMissingConfiguration, "__global__ function call is not configured"),
    ERR(cudaErrorInvalidDeviceFunction, "invalid device function"),
    ERR(cudaErrorNoDevice, "no CUDA-capable device is detected"),
    ERR(cudaErrorInvalidDevice, "invalid device ordinal"),
    ERR(cudaErrorInvalidKernelImage, "device kernel image is invalid"),
    ERR(cudaErrorNoKernelImageForDevice, "no kernel image is available for execution on the device"),
    ERR(cudaErrorInvalidResourceHandle, "invalid resource handle"),
    ERR(cudaErrorIllegalState, "the operation cannot be performed in the present state"),
    ERR(cudaErrorNotReady, "device not ready"),
    ERR(cudaErrorIllegalAddress, "an illegal memory access was encountered"),
    ERR(cudaErrorLaunchOutOfResources, "too many resources requested for launch"),
    ERR(cudaErrorLaunchTimeout, "the launch timed out and was terminated"),
    ERR(cudaErrorContextIsDestroyed, "context is destroyed"),
    ERR(cudaErrorAssert, "device-side assert triggered"),
    ERR(cudaErrorHostMemoryAlreadyRegistered, "part or all of the requested memory range is already mapped"),
    ERR(cudaErrorHostMemoryNotRegistered, "pointer does not correspond to a registered memory region"),
    ERR(cudaErrorHardwareStackError, "hardware stack error"),
    ERR(cudaErrorIllegalInstruction, "an illegal instruction was encountered"),
    ERR(cudaErrorMisalignedAddress, "misaligned address"),
    ERR(cudaErrorInvalidAddressSpace, "operation not supported on global/shared address space"),
    ERR(cudaErrorInvalidPc, "invalid program counter"),
    ERR(cudaErrorLaunchFailure, "unspecified launch failure"),
    ERR(cudaErrorNotPermitted, "operation not permitted"),
    ERR(cudaErrorNotSupported, "operation not supported"),
    ERR(cudaErrorUnknown, "unknown error"),
};
#undef ERR

// Callers may hand in any integer as an error code; it is read as an integer,
// never as an enumerator the enumeration may not be able to hold.
static_assert(sizeof(cudaError_t) == sizeof(int), "error codes travel as int");
// memcpy copies the raw bits into an int, so an out-of-range value such as 9999 is compared as a
// plain integer.
int codeOf(const cudaError_t& error) {
    int code;
    std::memcpy(&code, &error, sizeof code);
    return code;
}

// This is a linear scan over the table. Codes not listed, such as 9999, give null, which the
// string and name functions turn into a fixed fallback text.
const ErrorText* findError(const cudaError_t& error) {
    const int code = codeOf(error);
    for (const ErrorText& e : ERROR_TEXTS)
        if (e.code == code) return &e;
    return nullptr;
}

// Each host thread has its own last error, so an error on one thread is never returned to another.
thread_local cudaError_t tl_lastError = cudaSuccess;

}  // namespace

namespace cuda_cpu {

cudaError_t record(cudaError_t error) {
    // Success never overwrites a pending error. After a failure followed by successful calls,
    // cudaGetLastError still returns the failure.
    if (error != cudaSuccess) tl_lastError = error;
    return error;
}

// The match is exact and case-sensitive against the enumerator spellings. On a miss, *error is
// left unchanged and false is returned, which lets the fault parser fall back to a numeric code.
bool errorFromName(const char* name, cudaError_t* error) {
    for (const ErrorText& e : ERROR_TEXTS) {
        if (std::strcmp(e.name, name) == 0) {
            *error = static_cast<cudaError_t>(e.code);
            return true;
        }
    }
    return false;
}

}  // namespace cuda_cpu

extern "C" {

// The error is returned and then reset to success, so a second call returns cudaSuccess.
// cudaPeekAtLastError reads it without resetting.
cudaError_t cudaGetLastError(void) {
    cuda_cpu::traceCall("cudaGetLastError");
    const cudaError_t e = tl_lastError;
    tl_lastError = cudaSuccess;
    return e;
}

cudaError_t cudaPeekAtLastError(void) {
    cuda_cpu::traceCall("cudaPeekAtLastError");
    return tl_lastError;
}

const char* cudaGetErrorString(cudaError_t error) {
    cuda_cpu::traceCall("cudaGetErrorString");
    const ErrorText* e = findError(error);
    // Unknown codes get a fixed string rather than null, so callers can always print the result.
    return e ? e->text : "unrecognized error code";
}

const char* cudaGetErrorName(cudaError_t error) {
    cuda_cpu::traceCall("cudaGetErrorName");
    const ErrorText* e = findError(error);
    return e ? e->name : "unrecognized error code";
}

}  // extern "C"
