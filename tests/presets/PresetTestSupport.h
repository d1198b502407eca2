#pragma once
// Helpers for the preset tests: a private temporary folder, a private log,
// small files, and the fixture definition with one parameter of every type.

#include <string>

#include "TestLog.h"

#include "definition/XMLEffectDefinition.h"

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

  private:
    std::string root;
};

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// Parameters: amount (double), gain (float), count (int), pick (choice),
// enabled (bool), offset (vec2), axis (vec3), tint (color), fill
// (color_rgba), caption (string), lut (filepath), reset (pushbutton),
// falloff (curve), preset_file (string). Name "Preset Fixture", version 2.1.
const XMLEffectDefinition& fixtureDefinition();

// Sets HOME (nullptr: unsets it) for the guard's lifetime.
class HomeGuard {
  public:
    explicit HomeGuard(const char* home);
    ~HomeGuard();

  private:
    bool hadHome = false;
    std::string saved;
};
