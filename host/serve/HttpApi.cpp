/*
 * Connects the HTTP server to the plug-in worker. A pre-routing handler checks every request for
 * access first. Each route then either serves a page file or turns the request into a JSON call on
 * the supervisor and relays the answer. A frame answer sends the worker's binary block, with the
 * frame's facts in X- headers. Errors raised by the library and thrown exceptions are rewritten as
 * {"error": text} bodies.
 */
#include "host/serve/HttpApi.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "host/CommandLine.h"
#include "host/JsonOutput.h"
#include "host/ScriptReader.h"
#include "host/serve/PageFiles.h"

namespace ofxhost::serve {

namespace {

using nlohmann::json;

void sendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(jsonText(body), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& error) {
    sendJson(res, status, {{"error", error}});
}

void sendAnswer(httplib::Response& res, const ApiAnswer& a) { sendJson(res, a.status, a.body); }

// snprintf truncates anything that does not fit the 64-byte buffer, so the result is at most 63
// characters.
std::string number(double v, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A request's token: from the query, else the header.
std::string tokenOf(const httplib::Request& req) {
    // When both the query parameter and the header are given, the query parameter wins.
    if (req.has_param("token")) return req.get_param_value("token");
    return req.get_header_value("X-Preview-Token");
}

std::string refusalOf(const httplib::Request& req, const AccessRules& rules) {
    // A request with no Host header, several Host headers or several Origin headers is refused
    // before the rules are applied, so the single value handed on is the only one the request
    // carried.
    if (req.get_header_value_count("Host") != 1) return "a request needs exactly one Host header";
    if (req.get_header_value_count("Origin") > 1) return "a request may have one Origin header";
    return refusal(rules, req.get_header_value("Host"), req.get_header_value("Origin"), tokenOf(req));
}

// A query number: absent leaves value; false when present and not a finite
// number within the script limits.
bool queryNumber(const httplib::Request& req, const char* name, double& value) {
    // An absent parameter leaves the caller's default untouched. A NaN or an infinity fails the
    // magnitude test, so "?time=inf" gives false.
    if (!req.has_param(name)) return true;
    return parseDouble(req.get_param_value(name), value) && std::fabs(value) <= kMaxScriptTime;
}

// The JSON object of a POST body, or a 400.
bool bodyObject(const httplib::Request& req, httplib::Response& res, json& body) {
    std::string error;
    // On false, the 400 has already been sent, and the caller must send nothing more.
    if (!parseScript(req.body, body, error)) {
        sendError(res, 400, "the request body " + error);
        return false;
    }
    return true;
}

void serveFile(const httplib::Request& req, httplib::Response& res, const HttpSetup& setup, const std::string& name) {
    std::string content;
    // readPageFile also refuses names that are not plain file names, so a bad name and a missing
    // file both give this 404.
    if (!readPageFile(name, setup.pageDir, content)) return sendError(res, 404, "no file '" + name + "'");
    // Only index.html is templated. Each "%TOKEN%" in it becomes the token that refusalOf checks
    // on later requests.
    if (name == "index.html") {
        const std::string mark = "%TOKEN%";
        for (size_t at = content.find(mark); at != std::string::npos; at = content.find(mark, at))
            content.replace(at, mark.size(), setup.access.token);
    }
    res.set_content(content, contentTypeOf(name));
}

// Forwards a POST body to the worker as the request op.
void forward(WorkerSupervisor& plugin, const std::string& op, const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!bodyObject(req, res, body)) return;
    // "op" is set after parsing, so an "op" the client put in the body is overwritten, and each
    // route reaches only its own operation.
    body["op"] = op;
    sendAnswer(res, plugin.call(body));
}

void sendFrame(WorkerSupervisor& plugin, const httplib::Request& req, httplib::Response& res, double time) {
    // time starts as the first frame and is replaced by a "time" query. A bad value stops here
    // with a 400, before the worker is called.
    if (!queryNumber(req, "time", time)) return sendError(res, 400, "\"time\" must be a number");
    const ApiAnswer a = plugin.call({{"op", "render"}, {"time", time}});
    if (a.status != 200) return sendAnswer(res, a);
    const json& b = a.body;
    // A field missing from the worker's body falls back to zero, or to the requested time for
    // X-Frame-Time, so every header is set on success.
    res.set_header("X-Width", std::to_string(b.value("width", 0)));
    res.set_header("X-Height", std::to_string(b.value("height", 0)));
    res.set_header("X-Render-Ms", number(b.value("renderMs", 0.0), "%.3f"));
    res.set_header("X-Frame-Time", number(b.value("time", time), "%.9g"));
    res.set_header("X-Generation", std::to_string(b.value("generation", 0)));
    res.set_header("X-Message-Serial", std::to_string(b.value("messageSerial", 0LL)));
    res.set_content(a.block, "application/octet-stream");
}

void sendOverlay(WorkerSupervisor& plugin, const httplib::Request& req, httplib::Response& res, double time) {
    if (!queryNumber(req, "time", time)) return sendError(res, 400, "\"time\" must be a number");
    json request = {{"op", "overlay"}, {"time", time}};
    if (req.has_param("pixelScale")) {
        json scale = json::array();
        // Each comma-separated piece must parse as a number. "2" becomes the scalar 2 and "2,3"
        // becomes [2, 3]. The number of pieces is not checked here.
        for (const std::string& s : splitString(req.get_param_value("pixelScale"), ',')) {
            double v = 0;
            if (!parseDouble(s, v)) return sendError(res, 400, "\"pixelScale\" must be S or SX,SY");
            scale.push_back(v);
        }
        request["pixelScale"] = scale.size() == 1 ? scale[0] : scale;
    }
    ApiAnswer a = plugin.call(request);
    // On success only "calls" and "pixelScale" are kept from the worker's body. Any other status
    // is passed on whole.
    if (a.status == 200) a.body = {{"calls", a.body["calls"]}, {"pixelScale", a.body["pixelScale"]}};
    sendAnswer(res, a);
}

}  // namespace

void installRoutes(httplib::Server& server, WorkerSupervisor& plugin, const HttpSetup& setup) {
    // The library answers bodies above 1 MiB with 413, which the error handler below turns into
    // JSON.
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_default_headers({{"Cache-Control", "no-store"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"}});
    // A refused request never reaches a route. An empty reason lets it through; any other reason
    // is answered with 403.
    server.set_pre_routing_handler([&setup](const httplib::Request& req, httplib::Response& res) {
        const std::string why = refusalOf(req, setup.access);
        if (why.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, 403, why);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Statuses the library sets itself (404, 413 …) get a JSON body too.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A response that already has a body, such as serveFile's JSON 404, is left alone. Only
        // the library's bare statuses get a message.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, res.status,
                  res.status == 413   ? "the request is too large"
                  : res.status == 404 ? "no such page"
                                      : "the request failed");
        return httplib::Server::HandlerResponse::Handled;
    }));
    // An exception thrown in a handler becomes a 500 carrying what(), or "unknown error" when the
    // thrown value is not a std::exception.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        sendError(res, 500, "the server failed: " + what);
    });

    const double first = setup.firstFrame;
    // setup is captured by reference, so it must outlive the server's request handling.
    server.Get("/", [&setup](const httplib::Request& req, httplib::Response& res) {
        serveFile(req, res, setup, "index.html");
    });
    server.Get("/api/session",
               [&plugin](const httplib::Request&, httplib::Response& res) { sendAnswer(res, plugin.session()); });
    server.Get("/api/frame", [&plugin, first](const httplib::Request& req, httplib::Response& res) {
        sendFrame(plugin, req, res, first);
    });
    server.Get("/api/overlay", [&plugin, first](const httplib::Request& req, httplib::Response& res) {
        sendOverlay(plugin, req, res, first);
    });
    // op points to a string literal, so capturing the pointer by value stays valid for the
    // server's life.
    for (const char* op : {"param", "pen", "key", "focus"}) {
        server.Post(std::string("/api/") + op, [&plugin, op](const httplib::Request& req, httplib::Response& res) {
            forward(plugin, op, req, res);
        });
    }
    // This route comes after the named API routes, so it only catches the other GETs under /api/
    // and answers them with a JSON 404.
    server.Get(R"(/api/.*)",
               [](const httplib::Request&, httplib::Response& res) { sendError(res, 404, "no such request"); });
    // req.matches[1] is the single path segment without its slash. readPageFile still validates
    // it.
    server.Get(R"(/([A-Za-z0-9._-]+))", [&setup](const httplib::Request& req, httplib::Response& res) {
        serveFile(req, res, setup, req.matches[1]);
    });
}

}  // namespace ofxhost::serve
