// The message suite: messages go to stderr and into the trace; questions
// are answered "yes" (there is nobody to ask).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/Host.h"
#include "host/Suites.h"
#include "ofxMessage.h"

namespace ofxhost {

namespace {

// Formats in two passes: the first measures the length on a va_copy, because a va_list cannot be
// reused once it has been consumed, and the second fills a buffer of n + 1 bytes that is then
// trimmed to n. If formatting fails, the raw format string is returned instead.
std::string format(const char* fmt, va_list ap) {
    if (!fmt) return "";
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return fmt;
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&s[0], s.size(), fmt, ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

// Every message goes to stderr and, when a host is current, into the trace. A null type or id
// becomes an empty string.
OfxStatus post(const char* kind, const char* type, const char* id, const std::string& text) {
    const std::string t = type ? type : "";
    std::fprintf(stderr, "ofxhost: plug-in %s (%s): %s\n", kind, t.c_str(), text.c_str());
    if (Host* host = Host::current())
        host->trace().add("message", {{"kind", kind}, {"type", t}, {"id", id ? id : ""}, {"text", text}});
    // A question gets reply-yes. Every other type just gets OK.
    if (t == kOfxMessageQuestion) return kOfxStatReplyYes;
    return kOfxStatOK;
}

// The handle is ignored. Formatting ends its va_list before the message is posted.
OfxStatus message(void*, const char* type, const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = format(fmt, ap);
    va_end(ap);
    return post("message", type, id, text);
}

OfxStatus setPersistentMessage(void*, const char* type, const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = format(fmt, ap);
    va_end(ap);
    return post("persistent message", type, id, text);
}

// The clear is only traced. Nothing goes to stderr.
OfxStatus clearPersistentMessage(void*) {
    if (Host* host = Host::current()) host->trace().add("message", {{"kind", "clear persistent message"}});
    return kOfxStatOK;
}

// V1 holds only message. V2 shares that function and adds the persistent-message pair.
const OfxMessageSuiteV1 kSuiteV1 = {message};
const OfxMessageSuiteV2 kSuiteV2 = {message, setPersistentMessage, clearPersistentMessage};

}  // namespace

const void* messageSuiteV1() { return &kSuiteV1; }
const void* messageSuiteV2() { return &kSuiteV2; }

}  // namespace ofxhost
