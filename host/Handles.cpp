/*
 * Keeps one process-wide map from handle address to kind behind a single mutex, so any thread may
 * register, unregister or look up a handle. A handle counts as valid only while it is registered
 * with the kind that is asked for.
 */
#include "host/Handles.h"

#include <mutex>
#include <unordered_map>

namespace ofxhost {

namespace {
std::mutex g_handleMutex;
std::unordered_map<const void*, HandleKind>& handles() {
    static std::unordered_map<const void*, HandleKind> map;
    return map;
}
}  // namespace

void registerHandle(const void* p, HandleKind kind) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    // Registering an address again overwrites its kind, so the latest registration wins.
    handles()[p] = kind;
}

void unregisterHandle(const void* p) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    handles().erase(p);
}

bool isHandle(const void* p, HandleKind kind) {
    if (!p) return false;
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = handles().find(p);
    return it != handles().end() && it->second == kind;
}

}  // namespace ofxhost
