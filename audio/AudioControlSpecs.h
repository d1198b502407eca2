#pragma once
// The audio controls an audio-reactive effect shows, as plain records the
// describe step turns into host parameters one by one, in this order. Two
// forms: the full block when the analysis tool is installed, a status line
// and a download button when it is not.

#include <cstdint>
#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"

enum class AudioControlKind { Group, Boolean, Integer, Double, Choice, String, FilePath, PushButton };

struct AudioControlSpec {
    std::string name;
    AudioControlKind kind = AudioControlKind::Group;
    std::string label;                          // label, short label and long label alike
    std::string hint;                           // empty: none
    std::string parent;                         // empty: none
    double defaultValue = 0.0;                  // numbers, booleans (0/1) and choice indices
    std::string defaultText;                    // strings
    double min = 0.0, max = 0.0;                // hard range (numbers)
    double displayMin = 0.0, displayMax = 0.0;  // slider range (numbers)
    double increment = 0.0;                     // 0: the host's
    bool animates = false;
    bool open = false;                 // groups
    std::vector<std::string> options;  // choices
};

// The default status text of the short form.
constexpr const char* AUDIO_TOOL_MISSING_STATUS = "Corvane Audio required (free) — restart Resolve after installing";
// The labels of the "Stem" choice before an analysis names the stems: "Mix", "Stem 1" ... "Stem 15".
std::vector<std::string> defaultStemOptions();

// Every control of the section in creation order, the group first; nothing
// for a section without slots. toolInstalled selects the form.
std::vector<AudioControlSpec> audioControlSpecs(const XMLEffectDefinition::AudioReactiveDef& section,
                                                bool toolInstalled);
// The controls of one routing slot (slots count from 1).
std::vector<AudioControlSpec> audioSlotControlSpecs(const XMLEffectDefinition::AudioReactiveDef& section, int32_t slot);
