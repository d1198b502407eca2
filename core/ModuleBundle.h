#pragma once
// The bundle folder of the loaded plug-in: the .ofx that holds this code sits
// in NAME.ofx.bundle/Contents/<architecture>/, wherever the bundle was
// installed.

#include <string>

// The bundle folder (ending in ".ofx.bundle") of the module this code is
// linked into; empty when the module is not inside a bundle (a test
// program, say).
std::string loadedModuleBundle();

// The bundle folder of a module path, by the layout above; empty when the
// path is not inside a bundle.
std::string bundleOfModulePath(const std::string& modulePath);
