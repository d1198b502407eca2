/*
 * Runs plug-in code under guards. callGuarded records the current action name, turns an escaping
 * C++ exception into an error string and restores the previous name, and callAction builds on it
 * for OpenFX entry points. Handlers for crash signals and for SIGALRM read that recorded name, so
 * the single stderr line they print before ending the process says which action was running.
 * statusName maps status codes to their constant names for reports.
 */
#include "host/ActionCall.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <exception>

#include "host/Trace.h"

namespace ofxhost {

namespace {

void writeStderr(const char* s) {
    // write(2) is used instead of stdio because it may be called from a signal handler; a short or
    // failed write is ignored.
    ssize_t r = write(STDERR_FILENO, s, strlen(s));
    (void)r;
}

void onCrash(int sig) {
    // Only async-signal-safe calls here.
    writeStderr("ofxhost: the plug-in crashed (");
    // Any signal other than the four named ones is reported as SIGABRT, the fifth signal this
    // handler is installed for.
    writeStderr(sig == SIGSEGV  ? "SIGSEGV"
                : sig == SIGBUS ? "SIGBUS"
                : sig == SIGFPE ? "SIGFPE"
                : sig == SIGILL ? "SIGILL"
                                : "SIGABRT");
    writeStderr(") during ");
    const char* a = currentAction();
    writeStderr(a && *a ? a : "a host operation");
    writeStderr("\n");
    // _exit ends the process at once without running atexit handlers or static destructors; status
    // 70 marks a crash and 71 a timeout.
    _exit(70);
}

void onTimeout(int) {
    writeStderr("ofxhost: timed out during ");
    const char* a = currentAction();
    writeStderr(a && *a ? a : "a host operation");
    writeStderr("\n");
    _exit(71);
}

}  // namespace

void setTimeout(int seconds) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onTimeout;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    // Every call installs the handler again and restarts the alarm; zero or a negative value
    // becomes alarm(0), which cancels any pending alarm.
    alarm(seconds > 0 ? static_cast<unsigned>(seconds) : 0);
}

void installCrashReporter() {
    // The static flag makes later calls return without installing the handlers again.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onCrash;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

bool callGuarded(const char* action, const std::function<void()>& fn, std::string& error) {
    const char* previous = currentAction();
    setCurrentAction(action);
    bool ok = true;
    try {
        fn();
    } catch (const std::exception& e) {
        error = std::string("the plug-in threw an exception out of ") + action + ": " + e.what();
        ok = false;
    } catch (...) {
        error = std::string("the plug-in threw an unknown exception out of ") + action;
        ok = false;
    }
    // The previous name is restored on both the normal and the exception path, so nested guarded
    // calls name the inner action only while it runs.
    setCurrentAction(previous);
    return ok;
}

ActionResult callAction(OfxPluginEntryPoint* entry, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                        OfxPropertySetHandle outArgs) {
    ActionResult r;
    // A missing entry point is reported as kOfxStatErrMissingHostFeature without calling anything.
    if (!entry) {
        r.status = kOfxStatErrMissingHostFeature;
        return r;
    }
    OfxStatus st = kOfxStatFailed;
    if (!callGuarded(
            action, [&] { st = entry(action, handle, inArgs, outArgs); }, r.error)) {
        // An exception leaving the plug-in overrides whatever status was set, and threw makes ok()
        // false.
        r.threw = true;
        r.status = kOfxStatFailed;
        return r;
    }
    r.status = st;
    return r;
}

const char* statusName(OfxStatus s) {
    switch (s) {
        case kOfxStatOK:
            return "kOfxStatOK";
        case kOfxStatFailed:
            return "kOfxStatFailed";
        case kOfxStatErrFatal:
            return "kOfxStatErrFatal";
        case kOfxStatErrUnknown:
            return "kOfxStatErrUnknown";
        case kOfxStatErrMissingHostFeature:
            return "kOfxStatErrMissingHostFeature";
        case kOfxStatErrUnsupported:
            return "kOfxStatErrUnsupported";
        case kOfxStatErrExists:
            return "kOfxStatErrExists";
        case kOfxStatErrFormat:
            return "kOfxStatErrFormat";
        case kOfxStatErrMemory:
            return "kOfxStatErrMemory";
        case kOfxStatErrBadHandle:
            return "kOfxStatErrBadHandle";
        case kOfxStatErrBadIndex:
            return "kOfxStatErrBadIndex";
        case kOfxStatErrValue:
            return "kOfxStatErrValue";
        case kOfxStatReplyYes:
            return "kOfxStatReplyYes";
        case kOfxStatReplyNo:
            return "kOfxStatReplyNo";
        case kOfxStatReplyDefault:
            return "kOfxStatReplyDefault";
        // Codes outside the listed constants map to a fixed string; every result is a string
        // literal the caller never frees.
        default:
            return "unknown status";
    }
}

}  // namespace ofxhost
