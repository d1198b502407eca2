#pragma once
// The one place the audio code reaches the framework's logger; when the
// logger moves, only this include changes.

#include "core/Logger.h"
