/*
 * Builds the ordered list of audio control records that the describe step turns into host
 * parameters. Small helpers fill in one AudioControlSpec each: a group, a plain control, a ranged
 * number or a choice. audioControlSpecs chooses the form. Without the tool it returns the root
 * group, a status line and a download button. With the tool it returns the global controls
 * followed by one block per routing slot from audioSlotControlSpecs. Every group is pushed before
 * its children, and each child names its group as its parent.
 */
#include "audio/AudioControlSpecs.h"

#include <algorithm>

#include "audio/AudioChannels.h"
#include "audio/AudioControlNames.h"
#include "audio/AudioSlotSettings.h"

namespace {

using namespace AudioControlNames;
using Kind = AudioControlKind;

// Groups carry no value or range; open sets whether the group starts expanded.
AudioControlSpec group(const std::string& name, const std::string& label, const std::string& parent, bool open,
                       const std::string& hint = {}) {
    AudioControlSpec s;
    s.name = name;
    s.kind = Kind::Group;
    s.label = label;
    s.hint = hint;
    s.parent = parent;
    s.open = open;
    return s;
}

// Used as is for booleans, strings, file paths and push buttons, which need no range. def is 0/1
// for booleans.
AudioControlSpec simple(const std::string& name, Kind kind, const std::string& label, const std::string& hint,
                        const std::string& parent, double def = 0.0) {
    AudioControlSpec s;
    s.name = name;
    s.kind = kind;
    s.label = label;
    s.hint = hint;
    s.parent = parent;
    s.defaultValue = def;
    return s;
}

// min and max are the hard limits, while dmin and dmax are only the slider's span. An increment of
// 0 leaves the step to the host, and animates marks a control that can be keyframed.
AudioControlSpec number(const std::string& name, Kind kind, const std::string& label, const std::string& hint,
                        const std::string& parent, double def, double min, double max, double dmin, double dmax,
                        double increment = 0.0, bool animates = false) {
    AudioControlSpec s = simple(name, kind, label, hint, parent, def);
    s.min = min;
    s.max = max;
    s.displayMin = dmin;
    s.displayMax = dmax;
    s.increment = increment;
    s.animates = animates;
    return s;
}

// def is an index into options.
AudioControlSpec choice(const std::string& name, const std::string& label, const std::string& hint,
                        const std::string& parent, double def, std::vector<std::string> options) {
    AudioControlSpec s = simple(name, Kind::Choice, label, hint, parent, def);
    s.options = std::move(options);
    return s;
}

void addGlobalControls(std::vector<AudioControlSpec>& out) {
    out.push_back(
        simple(SHOW_MONITOR, Kind::Boolean, "Show Audio Monitor", "Show audio channel + routing visualizer.", GROUP));
    out.push_back(simple(SHOW_DIMMED, Kind::Boolean, "Show Dimmed Effect",
                         "Render the effect dimmed behind the visualizer. Off for heavy effects to keep playback "
                         "realtime.",
                         GROUP));
    out.push_back(simple(MUTE_ALL, Kind::Boolean, "Mute All", "Mute all routes (visualizer still updates).", GROUP));
    // The slider covers 0 to 100000, but typed values up to 999999 are accepted.
    out.push_back(number(TIMELINE_OFFSET, Kind::Integer, "Timeline Offset", "Clip start frame relative to 01:00:00:00.",
                         GROUP, 0, 0, 999999, 0, 100000));
    out.push_back(group(ANALYSIS_GROUP, "Analysis", GROUP, false));
    out.push_back(simple(AUDIO_FILE, Kind::FilePath, "Audio File", "Audio file path.", ANALYSIS_GROUP));
    out.push_back(simple(BROWSE, Kind::PushButton, "Browse...", "Browse for audio file.", ANALYSIS_GROUP));
    // Defaults to 4 pulses per bar, with a slider from 2 to 8 inside a hard range of 1 to 12.
    out.push_back(number(PULSES_PER_MEASURE, Kind::Integer, "Pulses per Measure", "Beats per bar (meter). Animatable.",
                         ANALYSIS_GROUP, 4, 1, 12, 2, 8, 0.0, true));
    // The slider shows -3 to 3 while values from -11 to 11 are accepted.
    out.push_back(number(BEAT_OFFSET, Kind::Integer, "Beat Offset", "Rotate downbeat by N beats. Animatable.",
                         ANALYSIS_GROUP, 0, -11, 11, -3, 3, 0.0, true));
    out.push_back(choice(STEM_MODEL, "Stem Model", "AI stem separation model.", ANALYSIS_GROUP, 0,
                         {"6-stem (htdemucs_6s)", "4-stem fine-tuned (htdemucs_ft)"}));
    out.push_back(simple(EXTRACT_STEMS, Kind::PushButton, "Extract Stems", "Run stem separation.", ANALYSIS_GROUP));
    out.push_back(simple(ANALYZE, Kind::PushButton, "Analyze", "Analyze audio (incremental).", ANALYSIS_GROUP));
    out.push_back(
        simple(CANCEL_ANALYSIS, Kind::PushButton, "Cancel analysis", "Stop the running analysis.", ANALYSIS_GROUP));
    out.push_back(simple(STATUS, Kind::String, "Status", "Analysis status.", ANALYSIS_GROUP));
    out.push_back(group(EVENTS_GROUP, "Tap Tracks", GROUP, false));
    // Creates four animatable tap controls, "audio_tap_track_1" to "_4", each ranging from 0 to 1
    // in steps of 1.
    for (int32_t n = 1; n <= AudioChannels::NUM_TAP_CHANNELS; ++n)
        out.push_back(number(slotParameterName(TAP_TRACK, n), Kind::Double, "Tap F" + std::to_string(n),
                             "Tap F-key during playback (or keyframe the diamond).", EVENTS_GROUP, 0, 0, 1, 0, 1, 1.0,
                             true));
    // The hard range of -1 to 1 allows a negative latency, which the 0 to 0.5 slider does not
    // offer.
    out.push_back(number(TAP_LATENCY, Kind::Double, "Tap Latency", "Click-diamond input: ~0.25s. F-key input: 0.",
                         EVENTS_GROUP, 0, -1, 1, 0, 0.5, 0.01));
}

}  // namespace

// Returns 16 labels: index 0 is "Mix" and indices 1 to 15 are "Stem 1" to "Stem 15".
std::vector<std::string> defaultStemOptions() {
    std::vector<std::string> options = {"Mix"};
    for (int i = 1; i <= 15; ++i) options.push_back("Stem " + std::to_string(i));
    return options;
}

std::vector<AudioControlSpec> audioSlotControlSpecs(const XMLEffectDefinition::AudioReactiveDef& section,
                                                    int32_t slot) {
    // Appends "_" and the slot number to each name, giving each slot its own parameters.
    const auto n = [slot](const char* name) { return slotParameterName(name, slot); };
    std::vector<std::string> targets;
    for (const auto& t : section.targets) targets.push_back(t.name);
    // Slot k defaults to target k - 1, capped at the last target. For example, with 2 targets,
    // slot 1 gets 0 and slot 3 gets 1.
    const double targetDefault = std::min<double>(slot - 1, static_cast<double>(targets.size()) - 1);
    // All 25 labels; option 0 is "None" and option k selects channel k - 1.
    std::vector<std::string> sources(AUDIO_SOURCE_LABELS, AUDIO_SOURCE_LABELS + NUM_AUDIO_SOURCE_LABELS);

    std::vector<AudioControlSpec> out;
    // This route's group goes under the root group. Its subgroups name it as their parent, so it
    // has to come first.
    out.push_back(group(n(SLOT_GROUP), "Route " + std::to_string(slot), GROUP, false));
    out.push_back(simple(n(SLOT_MUTE), Kind::Boolean, "Mute", "Mute route (still visualized).", n(SLOT_GROUP)));
    out.push_back(group(n(SLOT_ASSIGN_GROUP), "Assignment", n(SLOT_GROUP), false));
    out.push_back(choice(n(SLOT_STEM), "Stem", "Stem source.", n(SLOT_ASSIGN_GROUP), 0, defaultStemOptions()));
    out.push_back(choice(n(SLOT_SOURCE), "Source", "Analysis channel.", n(SLOT_ASSIGN_GROUP), 0, sources));
    out.push_back(choice(n(SLOT_TARGET), "Target", "Target parameter.", n(SLOT_ASSIGN_GROUP), targetDefault, targets));
    out.push_back(choice(n(SLOT_OPERATOR), "Operator", "Add / Multiply / Replace.", n(SLOT_ASSIGN_GROUP), 0,
                         {"Add", "Multiply", "Replace"}));
    // This is the only route subgroup that starts expanded.
    out.push_back(group(n(SLOT_PARAMS_GROUP), "Parameters", n(SLOT_GROUP), true));
    const std::string params = n(SLOT_PARAMS_GROUP);
    namespace R = AudioSlotRanges;
    // Range High and Range Low store amplitude and offset; their hard limits come from
    // AudioSlotRanges, and only the slider span is set here.
    out.push_back(number(n(SLOT_AMPLITUDE), Kind::Double, "Range High", "Output value at audio peak.", params, 1,
                         R::AMPLITUDE.min, R::AMPLITUDE.max, -2, 2, 0.01));
    out.push_back(number(n(SLOT_OFFSET), Kind::Double, "Range Low", "Output value at audio zero.", params, 0,
                         R::OFFSET.min, R::OFFSET.max, -1, 1, 0.01));
    out.push_back(number(n(SLOT_DELAY), Kind::Double, "Delay", "Time offset in seconds.", params, 0, R::DELAY.min,
                         R::DELAY.max, -0.5, 0.5, 0.001));
    out.push_back(number(n(SLOT_THRESHOLD), Kind::Double, "Threshold", "Zero values below this.", params, 0,
                         R::THRESHOLD.min, R::THRESHOLD.max, 0, 0.5, 0.01));
    out.push_back(number(n(SLOT_SMOOTHING), Kind::Double, "Smoothing", "Smoothing window (seconds).", params, 0,
                         R::SMOOTHING.min, R::SMOOTHING.max, 0, 0.5, 0.01));
    out.push_back(simple(n(SLOT_AUTOLEVEL), Kind::Boolean, "Auto Level", "Normalize to tracked peak.", params));
    out.push_back(number(n(SLOT_AUTOLEVEL_WINDOW), Kind::Double, "Level Window", "Peak decay time (seconds).", params,
                         4, R::LEVEL_WINDOW.min, R::LEVEL_WINDOW.max, 0.5, 10, 0.1));
    out.push_back(group(n(SLOT_DYNAMICS_GROUP), "Dynamics", n(SLOT_GROUP), false));
    const std::string dyn = n(SLOT_DYNAMICS_GROUP);
    out.push_back(simple(n(SLOT_ENVELOPE), Kind::Boolean, "Envelope", "Attack/Decay envelope follower.", dyn));
    out.push_back(number(n(SLOT_ATTACK), Kind::Double, "Attack", "Rise time (seconds).", dyn, 0.01, R::ATTACK.min,
                         R::ATTACK.max, 0.001, 0.5, 0.001));
    out.push_back(number(n(SLOT_DECAY), Kind::Double, "Decay", "Fall time (seconds).", dyn, 0.3, R::DECAY.min,
                         R::DECAY.max, 0.01, 1, 0.001));
    out.push_back(simple(n(SLOT_SPRING_ENABLE), Kind::Boolean, "Spring", "Spring dynamics (bounce).", dyn));
    // The spring strength defaults to 850, with a slider from 10 to 1500.
    out.push_back(number(n(SLOT_SPRING), Kind::Double, "Spring Strength", "Spring stiffness.", dyn, 850, R::SPRING.min,
                         R::SPRING.max, 10, 1500, 1));
    out.push_back(number(n(SLOT_DAMPING), Kind::Double, "Spring Damping", "Spring damping (0 = none, 1 = critical).",
                         dyn, 0.1, R::DAMPING.min, R::DAMPING.max, 0.05, 0.3, 0.01));
    return out;
}

std::vector<AudioControlSpec> audioControlSpecs(const XMLEffectDefinition::AudioReactiveDef& section,
                                                bool toolInstalled) {
    std::vector<AudioControlSpec> out;
    // An effect without routing slots gets no audio controls at all, not even the root group.
    if (section.slots < 1) return out;
    out.push_back(group(GROUP, "Audio Reactivity", "", false, "Audio reactive routing."));
    if (!toolInstalled) {
        // In the short form the status is the only value control, and its text defaults to
        // AUDIO_TOOL_MISSING_STATUS.
        AudioControlSpec status = simple(STATUS, Kind::String, "Status", "", GROUP);
        status.defaultText = AUDIO_TOOL_MISSING_STATUS;
        out.push_back(status);
        out.push_back(
            simple(DOWNLOAD_TOOL, Kind::PushButton, "Download Corvane Audio", "Download Corvane Audio tool.", GROUP));
        return out;
    }
    addGlobalControls(out);
    // Slots count from 1, so the names and "Route n" labels run from 1 to section.slots.
    for (int32_t slot = 1; slot <= section.slots; ++slot) {
        std::vector<AudioControlSpec> slotSpecs = audioSlotControlSpecs(section, slot);
        out.insert(out.end(), slotSpecs.begin(), slotSpecs.end());
    }
    return out;
}
