#pragma once
// The one place overlays reach the plug-in's log: every overlay file includes
// this header, never the logger's own.

#include "core/Logger.h"
