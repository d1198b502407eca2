// Preparing an instance from command-line or script settings: frame size
// and input images.
#pragma once

#include <map>
#include <string>

#include "host/Instance.h"

namespace ofxhost {

// The frame size: the asked size when given (w, h > 0), else the first
// image file among the specs, else the fallback (640x360 unless given).
bool chooseFrameSize(const std::map<std::string, std::string>& specs, int& w, int& h, std::string& error,
                     int fallbackW = 640, int fallbackH = 360);

// Binds every input clip: a named source, or for unnamed clips "chart" when
// the clip is mandatory and none when optional. Unknown clip names fail.
bool bindInputs(Instance& instance, const std::map<std::string, std::string>& specs, std::string& error);

// False, with an error naming the option, when --input-bounds names a clip
// that is not an input of the instance, or --row-padding one that is no clip
// of it (the setting would silently apply to nothing).
bool checkLayoutClips(Instance& instance, std::string& error);

// Parses "CLIP=SOURCE" items into a map.
bool parseInputSpecs(const std::vector<std::string>& items, std::map<std::string, std::string>& specs,
                     std::string& error);

}  // namespace ofxhost
