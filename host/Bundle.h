// Finding and loading OpenFX bundles: a bundle folder, a .ofx binary, or a
// folder searched (recursively) for *.ofx.bundle folders.
#pragma once

#include <string>
#include <vector>

#include "ofxCore.h"

namespace ofxhost {

// The .ofx binaries that PATH names, in sorted order. Empty with error set
// when there are none.
// Entries of a folder tree that cannot be read are skipped and, when
// unreadable is given, listed there as "PATH: reason".
std::vector<std::string> findPluginBinaries(const std::string& path, std::string& error,
                                            std::vector<std::string>* unreadable = nullptr);

// The bundle folder (…/X.ofx.bundle) a binary lives in, or "" when the
// binary is not inside the standard layout.
std::string bundleFolderOf(const std::string& binaryPath);

class LoadedBinary {
  public:
    LoadedBinary() = default;
    ~LoadedBinary();
    LoadedBinary(const LoadedBinary&) = delete;
    LoadedBinary& operator=(const LoadedBinary&) = delete;

    // dlopens the binary and reads its plug-ins through the two entry points.
    bool open(const std::string& binaryPath, std::string& error);
    // Leaves the library mapped (after a crash-free unload it may be closed).
    void close();

    const std::string& path() const { return path_; }
    const std::string& bundlePath() const { return bundlePath_; }
    const std::vector<OfxPlugin*>& plugins() const { return plugins_; }

  private:
    void* handle_ = nullptr;
    std::string path_;
    std::string bundlePath_;
    std::vector<OfxPlugin*> plugins_;
};

}  // namespace ofxhost
