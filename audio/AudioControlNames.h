/*
 * Holds the host parameter names of the audio block, used by the control specs both as the names
 * of the controls and as the parent names that nest them. Names that start with "_grp_" are
 * groups. The plain names exist once per instance, and the SLOT_ names exist once per routing
 * slot.
 */
#pragma once
// Host parameter names of the audio controls. Per-slot names get "_" and
// the slot number appended (slotParameterName).

namespace AudioControlNames {

// The root group; the global controls, the analysis and tap groups and every route group hang from
// it.
constexpr const char* GROUP = "_grp_audio_reactive";
// Used by both forms of the block: the full form and the short one shown when the tool is missing.
constexpr const char* STATUS = "audio_status";
// Only the short form creates this button.
constexpr const char* DOWNLOAD_TOOL = "download_audio_tool";
constexpr const char* SHOW_MONITOR = "audio_show_monitor";
constexpr const char* SHOW_DIMMED = "audio_show_dimmed_effect";
constexpr const char* MUTE_ALL = "audio_mute_all";
constexpr const char* TIMELINE_OFFSET = "audio_timeline_offset";
// Holds the file, beat, stem-model, button and status controls.
constexpr const char* ANALYSIS_GROUP = "_grp_audio_analysis";
constexpr const char* AUDIO_FILE = "audio_file";
constexpr const char* BROWSE = "browse_audio_file";
constexpr const char* PULSES_PER_MEASURE = "audio_pulses_per_measure";
constexpr const char* BEAT_OFFSET = "audio_beat_offset";
constexpr const char* STEM_MODEL = "stem_model";
// EXTRACT_STEMS, ANALYZE and CANCEL_ANALYSIS are push buttons, not stored values.
constexpr const char* EXTRACT_STEMS = "extract_stems";
constexpr const char* ANALYZE = "analyze_audio";
constexpr const char* CANCEL_ANALYSIS = "cancel_analysis";
constexpr const char* EVENTS_GROUP = "_grp_audio_events";
constexpr const char* TAP_TRACK = "audio_tap_track";  // + "_" + 1..4
// A single control shared by all four tap tracks.
constexpr const char* TAP_LATENCY = "audio_tap_latency";

// Each SLOT_ name is passed through slotParameterName, so slot 2's source becomes "audio_source_2"
// and the routes do not collide.
constexpr const char* SLOT_GROUP = "_grp_audio_slot";
constexpr const char* SLOT_MUTE = "audio_mute";
constexpr const char* SLOT_ASSIGN_GROUP = "_grp_audio_assign";
constexpr const char* SLOT_STEM = "audio_stem";
constexpr const char* SLOT_SOURCE = "audio_source";
constexpr const char* SLOT_TARGET = "audio_target";
constexpr const char* SLOT_OPERATOR = "audio_operator";
constexpr const char* SLOT_PARAMS_GROUP = "_grp_audio_params";
constexpr const char* SLOT_AMPLITUDE = "audio_amplitude";
constexpr const char* SLOT_OFFSET = "audio_offset";
constexpr const char* SLOT_DELAY = "audio_delay";
constexpr const char* SLOT_THRESHOLD = "audio_threshold";
constexpr const char* SLOT_SMOOTHING = "audio_smoothing";
constexpr const char* SLOT_AUTOLEVEL = "audio_autolevel";
constexpr const char* SLOT_AUTOLEVEL_WINDOW = "audio_autolevel_window";
constexpr const char* SLOT_DYNAMICS_GROUP = "_grp_audio_dynamics";
constexpr const char* SLOT_ENVELOPE = "audio_envelope";
constexpr const char* SLOT_ATTACK = "audio_attack";
constexpr const char* SLOT_DECAY = "audio_decay";
constexpr const char* SLOT_SPRING_ENABLE = "audio_spring_enable";
constexpr const char* SLOT_SPRING = "audio_spring";
constexpr const char* SLOT_DAMPING = "audio_damping";

}  // namespace AudioControlNames
