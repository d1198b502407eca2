#pragma once
// The conservative profile for hosts this plug-in knows nothing about, also
// used when a host gives no description of itself. The named profiles are
// chosen through HostCapabilities::profileForHostName.

#include "plugin/HostCapabilities.h"

HostCapabilities makeDefaultProfile();
