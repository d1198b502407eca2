// 'ofxhost serve': the live preview. The server holds no plug-in itself: a
// worker process does (WorkerSupervisor), so that the plug-in's crashes and
// hangs end only the worker. The server answers the page (HttpApi) until
// SIGINT or SIGTERM, then ends the worker and exits 0.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "host/Options.h"
#include "host/serve/BuildWatcher.h"
#include "host/serve/HttpApi.h"
#include "host/serve/ServeCommands.h"
#include "host/serve/ServeOptions.h"
#include "host/serve/WorkerSupervisor.h"

namespace ofxhost::serve {

namespace {

// This very binary, for starting workers.
std::string ownExecutable(std::string& error) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return error = "cannot find ofxhost's own binary", "";
    return std::string(path, static_cast<size_t>(n));
}

// Binds the port asked for; without --port the usual one when free, else any.
int bindPort(httplib::Server& server, const ServeOptions& o, std::string& error) {
    if (o.portGiven && o.port == 0) return server.bind_to_any_port(o.bind);
    if (server.bind_to_port(o.bind, o.port)) return o.port;
    if (!o.portGiven) return server.bind_to_any_port(o.bind);
    error = "cannot listen on " + o.bind + " port " + std::to_string(o.port) + " (in use? --port 0 picks a free one)";
    return -1;
}

// The address as it goes in a URL; listening everywhere, this machine's.
std::string urlHost(const std::string& bind) {
    if (bind == "0.0.0.0") return "127.0.0.1";
    if (bind == "::" || bind == "[::]") return "[::1]";
    return bind.find(':') != std::string::npos && bind.front() != '[' ? "[" + bind + "]" : bind;
}

}  // namespace

int commandServe(const Args& args, std::ostream& out, std::ostream& err) {
    ServeOptions options;
    std::string error;
    const auto fail = [&](const std::string& message, int code) {
        err << "ofxhost serve: " << message << "\n";
        return code;
    };
    if (!parseServeArgs(args, options, error)) return fail(error, 1);
    if (options.help) {
        out << commandHelp(Command::Serve);
        return 0;
    }
    // A page that went away mid-answer must not end the server; SIGINT and
    // SIGTERM are taken by one thread, which stops the server in order.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    AccessRules access;
    access.token = newToken(error);
    if (access.token.empty()) return fail(error, 1);
    const std::string program = ownExecutable(error);
    if (program.empty()) return fail(error, 1);

    WorkerSupervisor plugin(options, program, args);
    bool badInput = false;
    if (!plugin.startFirst(error, badInput)) return fail(error, badInput ? 1 : 2);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // An idle browser connection holds a thread, and stopping waits for it:
    // loopback connections are cheap to open again.
    server.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes: without this the body
    // waits for the client's delayed acknowledgement of the headers.
    server.set_tcp_nodelay(true);
    const int port = bindPort(server, options, error);
    if (port < 0) return fail(error.empty() ? "cannot listen on " + options.bind : error, 1);
    access.port = port;
    access.bind = options.bind;
    HttpSetup setup{access, options.pageDir, options.first};
    installRoutes(server, plugin, setup);

    std::unique_ptr<BuildWatcher> watcher;
    if (!options.watch.empty()) {
        watcher = std::make_unique<BuildWatcher>(plugin);
        if (!watcher->start(options, program, error)) return fail(error, 1);
    }
    if (!isLoopback(options.bind))
        err << "ofxhost serve: listening on " << options.bind
            << ": whoever reaches this machine and has the token can drive the plug-in\n";

    std::atomic<bool> signalled{false}, listenEnded{false};
    std::thread stopper([&server, &signalled, &listenEnded, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        signalled = true;
        // A stop before the server runs would be lost: wait until it does.
        while (!server.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    out << "ofxhost: serving http://" << urlHost(options.bind) << ":" << port << "/?token=" << access.token
        << std::endl;
    const bool listened = server.listen_after_bind();
    listenEnded = true;
    // When the server ended without a signal, one of ours ends the
    // stopper's wait.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    if (watcher) watcher->stop();
    plugin.stop();
    if (!listened && !signalled) return fail("the server stopped listening", 1);
    return 0;
}

}  // namespace ofxhost::serve
