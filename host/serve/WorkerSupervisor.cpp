/*
 * Keeps one worker process for the server and turns its answers into ApiAnswers with status codes.
 * startFirst, post, call, session, reload and stop each take mutex_, so only one request reaches
 * the worker at a time. launch starts the worker, sends "start", and records the session, the
 * parameter values and a generation count. When a request meets a crash or hang, recover
 * relaunches the worker with the parameter values that differ from their defaults. Messages taken
 * from replies collect in pending_, and messageSerial_ rises each time they change.
 */
#include "host/serve/WorkerSupervisor.h"

#include <algorithm>
#include <cstdio>

namespace ofxhost::serve {

namespace {

using nlohmann::json;

// Loading a plug-in may take longer than a render; it gets at least this.
constexpr int kMinStartTimeoutMs = 30000;
// Messages kept for a page that does not fetch them; the oldest go first.
constexpr size_t kMaxPendingMessages = 200;

// Yields " at time T" for a numeric "time" and "" otherwise, so it can be appended directly.
std::string timeText(const json& request) {
    const json t = request.value("time", json());
    if (!t.is_number()) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, " at time %g", t.get<double>());
    return buf;
}

const char* stateName(WorkerState s) {
    switch (s) {
        case WorkerState::Running:
            return "running";
        case WorkerState::Restarting:
            return "restarting";
        case WorkerState::Failed:
            return "failed";
    }
    // Reached only for a value outside the three named states.
    return "failed";
}

}  // namespace

// Any other op, "session" included, is described as a request for parameters.
std::string describeRequest(const json& request) {
    const std::string op = request.value("op", "");
    if (op == "render") return "render" + timeText(request);
    if (op == "param") return "a change of '" + request.value("name", std::string()) + "'";
    if (op == "overlay") return "the overlay's drawing" + timeText(request);
    if (op == "pen") return "a pen event";
    if (op == "key") return "a key event";
    if (op == "focus") return "a focus change";
    if (op == "start") return "the creation of its instance";
    return "a request for its parameters";
}

WorkerSupervisor::WorkerSupervisor(ServeOptions options, std::string program, std::vector<std::string> args)
    : options_(std::move(options)), program_(std::move(program)), args_(std::move(args)) {}

WorkerSupervisor::~WorkerSupervisor() { stop(); }

bool WorkerSupervisor::startFirst(std::string& error, bool& badInput) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null restore sends "start" without values to keep, so the worker applies the command
    // line's --param values.
    return launch(json(), error, &badInput);
}

bool WorkerSupervisor::launch(const json& restore, std::string& error, bool* badInput) {
    state_ = WorkerState::Restarting;
    // The start timeout is at least 30 s: a timeoutMs() of 20000 gives 30000, and 45000 stays
    // 45000.
    const int startTimeout = std::max(timeoutMs(), kMinStartTimeoutMs);
    // Every failure stops the worker, marks it Failed, and stores the reason both for the caller
    // and for the session's worker state.
    const auto fail = [&](const std::string& why) {
        worker_.stop(1000);
        state_ = WorkerState::Failed;
        stateError_ = error = why;
        return false;
    };
    WorkerAnswer a = worker_.start(program_, args_, startTimeout);
    if (a.kind == AnswerKind::Hung)
        return fail("the plug-in did not load within " + std::to_string(startTimeout / 1000) + " s");
    if (a.kind == AnswerKind::Crashed) return fail("the plug-in crashed while loading: " + a.error);
    const auto refused = [&](const json& reply) {
        // badInput is set only when the worker refuses; status 400, such as a bad --param, makes
        // it true, and a crash or hang leaves it untouched.
        if (badInput) *badInput = reply.value("status", 500) == 400;
        return fail(reply.value("error", std::string("the worker failed")));
    };
    if (!a.reply.value("ok", false)) return refused(a.reply);

    json start = {{"op", "start"}};
    if (!restore.is_null()) start["restore"] = restore;
    a = worker_.ask(start, startTimeout);
    if (a.kind == AnswerKind::Hung)
        return fail("the plug-in did not create its instance within " + std::to_string(startTimeout / 1000) + " s");
    if (a.kind == AnswerKind::Crashed) return fail("the plug-in crashed creating its instance: " + a.error);
    // Messages are kept before the ok check, so messages from a failed creation still reach the
    // page.
    noteMessages(a.reply);
    if (!a.reply.value("ok", false)) return refused(a.reply);

    // values_ is rebuilt from the new session, so values from a plug-in that lost a parameter are
    // dropped.
    session_ = a.reply["session"];
    values_.clear();
    noteRecords(session_["params"]);
    for (const json& s : a.reply.value("skipped", json::array()))
        postLocked("warning", "The value of '" + s.value("name", std::string()) +
                                  "' was not kept: " + s.value("reason", std::string()));
    // The generation rises only on a successful launch; replies carry it so the page can tell a
    // new worker.
    ++generation_;
    state_ = WorkerState::Running;
    stateError_.clear();
    return true;
}

json WorkerSupervisor::valuesToKeep() const {
    json keep = json::object();
    for (const auto& [name, vd] : values_)
        if (!vd.first.is_null() && vd.first != vd.second) keep[name] = vd.first;
    return keep;
}

void WorkerSupervisor::noteRecords(const json& records) {
    if (!records.is_array()) return;
    // Records without a string name are ignored; a missing value or default is stored as null, and
    // a null value is never kept.
    for (const json& r : records)
        if (r.contains("name") && r["name"].is_string())
            values_[r["name"].get<std::string>()] = {r.value("value", json()), r.value("default", json())};
}

void WorkerSupervisor::noteMessages(const json& reply) {
    const json recent = reply.value("messages", json::array());
    if (recent.is_array() && !recent.empty()) {
        for (const json& m : recent) pending_.push_back(m);
        // The oldest messages are dropped: 195 pending plus 10 new makes 205, so the first 5 are
        // erased.
        if (pending_.size() > kMaxPendingMessages)
            pending_.erase(pending_.begin(),
                           pending_.begin() + static_cast<long>(pending_.size() - kMaxPendingMessages));
        ++messageSerial_;
    }
    const json persistent = reply.value("persistent", json());
    // A missing "persistent" reads as null, so a persistent message that disappears also raises
    // the serial.
    if (persistent != persistent_) {
        persistent_ = persistent;
        ++messageSerial_;
    }
}

void WorkerSupervisor::post(const std::string& kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    postLocked(kind, text);
}

void WorkerSupervisor::postLocked(const std::string& kind, const std::string& text) {
    pending_.push_back({{"kind", kind}, {"text", text}, {"persistent", false}});
    ++messageSerial_;
}

json WorkerSupervisor::takeMessages() {
    json out = std::exchange(pending_, json::array());
    // The persistent message is added without being cleared, so it comes back on each fetch until
    // the worker replaces it.
    if (!persistent_.is_null()) out.push_back(persistent_);
    return out;
}

ApiAnswer WorkerSupervisor::recover(const WorkerAnswer& answer, const json& request) {
    const std::string what = answer.kind == AnswerKind::Hung
                                 ? "The plug-in did not answer within " +
                                       std::to_string(options_.renderTimeoutSeconds) + " s during " +
                                       describeRequest(request) + ": it was stopped"
                                 : "The plug-in crashed: " + answer.error + " during " + describeRequest(request);
    // The request that met the crash reports it (once, not also among the
    // messages).
    ApiAnswer out{503, {{"error", what}}, {}};
    // The failing request gets a 503 while the worker is relaunched with the kept values. The
    // generation sent is the new one when the relaunch worked and the old one otherwise.
    std::string error;
    if (!launch(valuesToKeep(), error)) out.body["error"] = what + "; restarting it failed: " + error;
    out.body["generation"] = generation_;
    return out;
}

ApiAnswer WorkerSupervisor::call(const json& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    // A worker that failed earlier gets another launch on each call.
    if (!worker_.running() && !launch(valuesToKeep(), error))
        return ApiAnswer{503, {{"error", "The plug-in is not running: " + error}}, {}};
    WorkerAnswer a = worker_.ask(request, timeoutMs());
    if (a.kind != AnswerKind::Reply) return recover(a, request);
    noteMessages(a.reply);
    json& reply = a.reply;
    // Parameter records in the reply update values_, so a later restart keeps them; a reply
    // without "params" changes nothing.
    noteRecords(reply.value("params", json()));
    if (!reply.value("ok", false)) {
        const int status = reply.value("status", 500);
        json body = {{"error", reply.value("error", std::string("the plug-in failed"))}};
        // Only failures of 500 and above carry the drained messages; a 400 leaves them pending.
        if (status >= 500) body["messages"] = takeMessages();
        return ApiAnswer{status, body, {}};
    }
    // Messages stay with the supervisor, and the page learns of them through messageSerial.
    reply.erase("messages");
    reply.erase("persistent");
    reply["generation"] = generation_;
    reply["messageSerial"] = messageSerial_;
    return ApiAnswer{200, std::move(reply), std::move(a.block)};
}

ApiAnswer WorkerSupervisor::session() {
    const json request = {{"op", "session"}};
    // call takes and releases the lock itself, so it is locked again afterwards; another request
    // may run in between.
    ApiAnswer answer = call(request);
    std::lock_guard<std::mutex> lock(mutex_);
    if (answer.status == 200) {
        session_ = answer.body["session"];
    } else if (session_.is_null()) {
        return answer;
    }
    json body = session_;
    body["generation"] = generation_;
    body["frames"] = {options_.first, options_.last};
    body["frameRate"] = options_.host.frameRate;
    body["messages"] = takeMessages();
    body["messageSerial"] = messageSerial_;
    body["worker"] = {{"state", stateName(state_)}, {"error", stateError_}};
    return ApiAnswer{200, body, {}};
}

void WorkerSupervisor::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The values are read before stopping, while values_ still holds this worker's parameters.
    const json keep = valuesToKeep();
    worker_.stop(2000);
    std::string error;
    if (launch(keep, error))
        postLocked("message", "The plug-in was rebuilt and reloaded (generation " + std::to_string(generation_) + ")");
    else
        postLocked("error", "The rebuilt plug-in could not be loaded: " + error);
}

void WorkerSupervisor::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    worker_.stop(2000);
}

}  // namespace ofxhost::serve
