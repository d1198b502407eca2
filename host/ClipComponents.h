// The pixel components a clip is handed: float RGBA, RGB or alpha alone,
// chosen from what the clip supports and what the plug-in asks for in its
// clip preferences.
#pragma once

#include <string>
#include <vector>

namespace ofxhost {

// Floats a pixel for components this host delivers (4, 3, 1); 0 otherwise.
int channelsOf(const std::string& components);

// The components a clip gets unless the plug-in asks otherwise: RGBA when
// the clip supports it (or declares nothing), else alpha, else RGB, else
// RGBA (the host delivers nothing else).
std::string defaultComponents(const std::vector<std::string>& supported);

// Whether a clip preference for components may be honoured: the host
// delivers them and the clip supports them (or declares nothing).
bool acceptableComponents(const std::string& components, const std::vector<std::string>& supported);

}  // namespace ofxhost
