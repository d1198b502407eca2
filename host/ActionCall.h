// Calling into a plug-in: every call runs under a guard that reports a C++
// exception leaving the plug-in, and a crash inside it, instead of hiding
// them. A crash ends the process with a one-line report naming the action.
#pragma once

#include <functional>
#include <string>

#include "ofxCore.h"

namespace ofxhost {

// Installs the crash reporter (once per process).
void installCrashReporter();
// Ends the process with a report after the given seconds (0: never).
void setTimeout(int seconds);

// Runs fn with the action name recorded; false with error when fn throws.
bool callGuarded(const char* action, const std::function<void()>& fn, std::string& error);

struct ActionResult {
    OfxStatus status = kOfxStatFailed;
    bool threw = false;
    std::string error;  // text of an exception that left the plug-in
    bool ok() const { return !threw && (status == kOfxStatOK || status == kOfxStatReplyDefault); }
};

ActionResult callAction(OfxPluginEntryPoint* entry, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                        OfxPropertySetHandle outArgs);

// "kOfxStatOK", "kOfxStatFailed", … for a status code.
const char* statusName(OfxStatus status);

}  // namespace ofxhost
