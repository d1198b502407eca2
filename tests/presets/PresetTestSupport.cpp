/*
 * Test helpers for the preset tests. TempDir makes a unique folder with mkdtemp and deletes it in
 * its destructor. writeText and readText move raw bytes to and from files. fixtureDefinition
 * parses an embedded effect XML once and shares the result. HomeGuard changes HOME for its
 * lifetime and restores the earlier state when destroyed.
 */
#include "PresetTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "presets/PresetLog.h"

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/ofxfw_presets_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    root = made;
}

TempDir::~TempDir() {
    // Errors go into ignored instead of being thrown, since a destructor must not throw; a failed
    // cleanup just leaves the folder behind.
    std::error_code ignored;
    // Folders made read-only by a test must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The iterator does not visit root itself, so root's permissions are restored separately
    // before remove_all.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The check comes after the write: a path that cannot be opened or a failed write both leave
    // the stream failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    // A missing file yields an empty string, not an error.
    content << in.rdbuf();
    return content.str();
}

const XMLEffectDefinition& fixtureDefinition() {
    // Built on the first call and shared by every later call; if parsing fails the initializer
    // throws, and the next call tries again.
    static const XMLEffectDefinition definition = [] {
        XMLEffectDefinition d;
        const char* xml = R"(<effect name="Preset Fixture" category="Tests" version="2.1">
  <parameters>
    <parameter name="amount" type="double" default="0.5"/>
    <parameter name="gain" type="float" default="1"/>
    <parameter name="count" type="int" default="3"/>
    <parameter name="pick" type="choice" default="1"><option value="a"/><option value="b"/></parameter>
    <parameter name="enabled" type="bool" default="true"/>
    <parameter name="offset" type="vec2" default="0.25,0.75"/>
    <parameter name="axis" type="vec3" default="1,2,3"/>
    <parameter name="tint" type="color">
      <component name="r" default="0.2"/><component name="g" default="0.4"/><component name="b" default="0.6"/>
    </parameter>
    <parameter name="fill" type="color_rgba"/>
    <parameter name="caption" type="string" default="hello"/>
    <parameter name="lut" type="filepath" default="/tmp/a.cube"/>
    <parameter name="reset" type="pushbutton"/>
    <parameter name="falloff" type="curve" default_shape="ease_in"/>
    <parameter name="preset_file" type="string"/>
  </parameters>
  <pipeline><process name="main"><cuda file="main.cu"/></process></pipeline>
</effect>)";
        std::string reason;
        if (!d.parseFromEmbeddedXML(xml, &reason)) throw std::runtime_error("fixture definition: " + reason);
        return d;
    }();
    return definition;
}

// The current value is copied into saved before setenv, which may invalidate the pointer getenv
// returned.
HomeGuard::HomeGuard(const char* home) {
    if (const char* current = std::getenv("HOME")) {
        hadHome = true;
        saved = current;
    }
    if (home != nullptr) {
        setenv("HOME", home, 1);
    } else {
        unsetenv("HOME");
    }
}

HomeGuard::~HomeGuard() {
    // A HOME that was absent before is unset again, not set to an empty string.
    if (hadHome) {
        setenv("HOME", saved.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}
