// 'ofxhost serve-worker': the process the server starts to hold the plug-in.
// It reads requests on descriptor 3 and writes replies on descriptor 4; its
// standard output goes where the server's errors go, so that whatever the
// plug-in prints cannot mix with the replies.
#include <signal.h>
#include <sys/resource.h>

#include "host/ActionCall.h"
#include "host/serve/MessageChannel.h"
#include "host/serve/ServeCommands.h"
#include "host/serve/WorkerService.h"

namespace ofxhost::serve {

namespace {

constexpr int kRequestFd = 3;
constexpr int kReplyFd = 4;

// A crash is the server's to report: the worker dies of the signal itself
// (the server reads it from the exit status) and leaves no core file.
void dieOfCrashes() {
    installCrashReporter();  // once per process: later calls leave this be
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int commandServeWorker(const Args& args, std::ostream&, std::ostream& err) {
    dieOfCrashes();
    ServeOptions options;
    std::string error;
    WorkerService service;
    const bool opened = parseServeArgs(args, options, error, ServeRole::Worker) && service.open(options, error);
    const nlohmann::json hello =
        opened ? nlohmann::json{{"ok", true}}
               : nlohmann::json{{"ok", false}, {"status", service.pluginFailed() ? 500 : 400}, {"error", error}};
    if (!writeMessage(kReplyFd, hello, "", error) || !opened) return 1;

    MessageReader reader(kRequestFd);
    nlohmann::json request;
    std::string block;
    for (;;) {
        const ReadResult r = reader.read(request, block, -1, error);
        if (r == ReadResult::Closed) return 0;
        if (r != ReadResult::Message) {
            err << "ofxhost serve-worker: " << error << "\n";
            return 1;
        }
        const nlohmann::json reply = service.handle(request, block);
        if (!writeMessage(kReplyFd, reply, block, error)) return 0;
        if (service.finished()) return 0;
    }
}

}  // namespace ofxhost::serve
