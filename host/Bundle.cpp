/*
 * Locates OpenFX plug-in binaries on disk and loads them. findPluginBinaries takes a single file
 * as is, a bundle folder through binariesInBundle, or any other folder through scanFolder, which
 * walks it with an explicit stack. LoadedBinary::open then dlopens one binary and collects its
 * plug-in records through the two exported entry points. Each of those calls runs under
 * callGuarded, so an exception from the plug-in becomes an error message.
 */
#include "host/Bundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "host/ActionCall.h"

namespace fs = std::filesystem;

namespace ofxhost {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void binariesInBundle(const fs::path& bundle, std::vector<std::string>& out) {
    // Only the Linux-x86-64 architecture folder is searched, and only regular files there whose
    // names end in .ofx are taken.
    const fs::path arch = bundle / "Contents" / "Linux-x86-64";
    std::error_code ec;
    if (!fs::is_directory(arch, ec)) return;
    for (const auto& e : fs::directory_iterator(arch, ec))
        if (endsWith(e.path().filename().string(), ".ofx") && fs::is_regular_file(e.path(), ec))
            out.push_back(e.path().string());
}

// Walks the folder tree for bundles. An entry that cannot be read is noted and
// skipped; the walk goes on with the rest. Links to folders are not followed
// (a link to a bundle is).
void scanFolder(const fs::path& root, std::vector<std::string>& out, std::vector<std::string>* unreadable) {
    const auto note = [&](const fs::path& where, const std::error_code& ec) {
        if (unreadable) unreadable->push_back(where.string() + ": " + ec.message());
    };
    std::vector<fs::path> pending = {root};
    while (!pending.empty()) {
        // The stack of pending folders makes the walk depth-first without recursion.
        const fs::path dir = pending.back();
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        if (ec) {
            note(dir, ec);
            continue;
        }
        for (; it != end; it.increment(ec)) {
            // A failed increment ends this folder's listing; the error is noted after the loop.
            if (ec) break;
            std::error_code entryError;
            // is_directory follows links, so a link to a bundle counts as a folder and its
            // binaries are collected; the is_symlink check below only stops descent into linked
            // plain folders.
            const bool folder = it->is_directory(entryError);
            if (entryError) note(it->path(), entryError);
            if (!folder) continue;
            if (endsWith(it->path().filename().string(), ".ofx.bundle"))
                binariesInBundle(it->path(), out);
            else if (!it->is_symlink(entryError))
                pending.push_back(it->path());
        }
        if (ec) note(dir, ec);
    }
}

}  // namespace

std::vector<std::string> findPluginBinaries(const std::string& path, std::string& error,
                                            std::vector<std::string>* unreadable) {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path p(path);
    if (path.empty() || !fs::exists(p, ec)) {
        error = "no such file or folder: " + path;
        return out;
    }
    // A regular file is returned without checking its name or contents.
    if (fs::is_regular_file(p, ec)) {
        out.push_back(p.string());
        return out;
    }
    fs::path dir = p.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last component, so for a path like
    // X.ofx.bundle/ the parent is taken to reach the bundle name.
    if (dir.filename().empty()) dir = dir.parent_path();
    if (endsWith(dir.filename().string(), ".ofx.bundle")) {
        binariesInBundle(dir, out);
    } else {
        scanFolder(p, out, unreadable);
    }
    // Sorting gives the same order whatever order the directory listings came in.
    std::sort(out.begin(), out.end());
    if (out.empty()) error = "no OpenFX plug-in binary (Contents/Linux-x86-64/*.ofx) found in " + path;
    return out;
}

std::string bundleFolderOf(const std::string& binaryPath) {
    const fs::path arch = fs::path(binaryPath).parent_path();
    const fs::path contents = arch.parent_path();
    const fs::path bundle = contents.parent_path();
    // All three levels must match, as in X.ofx.bundle/Contents/Linux-x86-64/binary; any other
    // layout gives the empty string.
    if (arch.filename() == "Linux-x86-64" && contents.filename() == "Contents" &&
        endsWith(bundle.filename().string(), ".ofx.bundle"))
        return bundle.string();
    return "";
}

LoadedBinary::~LoadedBinary() { close(); }

bool LoadedBinary::open(const std::string& binaryPath, std::string& error) {
    path_ = binaryPath;
    bundlePath_ = bundleFolderOf(binaryPath);
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // during a later action; RTLD_LOCAL keeps this binary's symbols out of the lookup for binaries
    // loaded after it.
    handle_ = dlopen(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error = "cannot load " + binaryPath + ": " + (e ? e : "unknown error");
        return false;
    }
    using CountFn = int (*)();
    using GetFn = OfxPlugin* (*)(int);
    auto count = reinterpret_cast<CountFn>(dlsym(handle_, "OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<GetFn>(dlsym(handle_, "OfxGetPlugin"));
    if (!count || !get) {
        error = binaryPath + " is not an OpenFX plug-in: it does not export OfxGetNumberOfPlugins and OfxGetPlugin";
        return false;
    }
    int n = 0;
    if (!callGuarded(
            "OfxGetNumberOfPlugins", [&] { n = count(); }, error))
        return false;
    // A negative count is rejected; zero plug-ins is accepted and leaves the list empty.
    if (n < 0) {
        error = binaryPath + ": OfxGetNumberOfPlugins returned " + std::to_string(n);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        OfxPlugin* p = nullptr;
        if (!callGuarded(
                "OfxGetPlugin", [&] { p = get(i); }, error))
            return false;
        // The API name, identifier and both entry functions must all be present before a record is
        // kept.
        if (!p || !p->pluginApi || !p->pluginIdentifier || !p->mainEntry || !p->setHost) {
            error = binaryPath + ": OfxGetPlugin(" + std::to_string(i) + ") returned an incomplete plug-in record";
            return false;
        }
        plugins_.push_back(p);
    }
    return true;
}

void LoadedBinary::close() {
    // The library stays mapped: plug-ins may leave threads, atexit handlers or
    // static objects behind that still point into it.
    handle_ = nullptr;
    plugins_.clear();
}

}  // namespace ofxhost
