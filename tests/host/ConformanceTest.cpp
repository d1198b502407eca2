// ofxhost against plain-C plug-ins that lean on what a standard host does.
#include <gtest/gtest.h>

#include "HostTestUtil.h"
