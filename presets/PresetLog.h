#pragma once
// The one place the preset files reach the framework's logger.

#include "core/Logger.h"

inline Logger& presetLog() { return Logger::getInstance(); }
