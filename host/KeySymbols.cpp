/*
 * Maps a script's key name to an OpenFX key symbol. It tries, in turn, function keys F1 to F35, a
 * table of named keys, a single printable ASCII character, and finally a plain integer.
 */
#include "host/KeySymbols.h"

#include <map>

#include "host/CommandLine.h"

namespace ofxhost {

bool keySymbolFromName(const std::string& name, int& sym) {
    // The OpenFX key symbols follow the X11 keysym values.
    static const std::map<std::string, int> names = {
        {"BackSpace", 0xff08}, {"Tab", 0xff09},       {"Return", 0xff0d},    {"Escape", 0xff1b},    {"Delete", 0xffff},
        {"Home", 0xff50},      {"Left", 0xff51},      {"Up", 0xff52},        {"Right", 0xff53},     {"Down", 0xff54},
        {"Page_Up", 0xff55},   {"Page_Down", 0xff56}, {"End", 0xff57},       {"Insert", 0xff63},    {"space", 0x20},
        {"Shift_L", 0xffe1},   {"Shift_R", 0xffe2},   {"Control_L", 0xffe3}, {"Control_R", 0xffe4}, {"Alt_L", 0xffe9},
        {"Alt_R", 0xffea},     {"KP_Enter", 0xff8d},
    };
    // A name starting with F that is not followed by a number from 1 to 35 (for example "F0" or
    // "Foo") falls through to the later checks. A lone "F" is too short for this test and becomes
    // the letter's code further down.
    if (name.size() >= 2 && name[0] == 'F') {
        int n = 0;
        if (parseInt(name.substr(1), n) && n >= 1 && n <= 35) {
            // Function keys are consecutive from 0xffbe: F1 gives 0xffbe and F12 gives 0xffbe + 11
            // = 0xffc9.
            sym = 0xffbe + n - 1;
            return true;
        }
    }
    auto it = names.find(name);
    if (it != names.end()) {
        sym = it->second;
        return true;
    }
    // Printable ASCII from space to tilde maps to its own code, so "a" gives 0x61. A literal " "
    // works here as well as the named "space".
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 && static_cast<unsigned char>(name[0]) < 0x7f) {
        sym = static_cast<unsigned char>(name[0]);
        return true;
    }
    // Anything else must parse as an integer, which becomes the symbol unchanged. Otherwise the
    // result is false.
    return parseInt(name, sym);
}

}  // namespace ofxhost
