// Key symbols by name for scripts ("F1", "Escape", "a", …).
#pragma once

#include <string>

namespace ofxhost {

// False when the name is not known. Numbers are taken as they are.
bool keySymbolFromName(const std::string& name, int& sym);

}  // namespace ofxhost
