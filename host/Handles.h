// Validation of the opaque handles the host gives out: a suite call with a
// handle the host does not know (or of another kind) fails cleanly instead
// of dereferencing it.
#pragma once

namespace ofxhost {

enum class HandleKind { Effect, ParamSet, Param, Clip, Interact, DrawContext, ImageMemory, Mutex };

void registerHandle(const void* p, HandleKind kind);
void unregisterHandle(const void* p);
bool isHandle(const void* p, HandleKind kind);

template <typename T>
T* handleCast(const void* p, HandleKind kind) {
    return isHandle(p, kind) ? static_cast<T*>(const_cast<void*>(p)) : nullptr;
}

}  // namespace ofxhost
