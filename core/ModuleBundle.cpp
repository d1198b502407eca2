/*
 * Derives a plug-in bundle folder from a module path by walking up three parent folders, requiring
 * the middle one to end in "/Contents" and the top one's name to end in ".ofx.bundle" after a
 * non-empty prefix; loadedModuleBundle gets the path from dladdr on one of its own functions.
 */
#include "core/ModuleBundle.h"

#include <dlfcn.h>

namespace {

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return {};
    return path.substr(0, slash);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// For /x/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx the parents are .../Linux-x86-64, then
// /x/Foo.ofx.bundle/Contents, and the result is /x/Foo.ofx.bundle.
std::string bundleOfModulePath(const std::string& modulePath) {
    const std::string architecture = parentOf(modulePath);
    const std::string contents = parentOf(architecture);
    if (!endsWith(contents, "/Contents")) return {};
    const std::string bundle = parentOf(contents);
    const std::string folder = bundle.substr(bundle.find_last_of('/') + 1);
    if (!endsWith(folder, ".ofx.bundle") || folder.size() <= std::string(".ofx.bundle").size()) return {};
    return bundle;
}

std::string loadedModuleBundle() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&loadedModuleBundle), &info) == 0 || info.dli_fname == nullptr) return {};
    return bundleOfModulePath(info.dli_fname);
}
