#pragma once
// The most audio routing slots a definition may ask for: each slot is a
// dozen host parameters, and the monitor draws 16.
constexpr int MAX_AUDIO_SLOTS = 64;
