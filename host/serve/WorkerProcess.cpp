/*
 * Drives one worker child over two pipes. start makes both pipes, launches the program with the
 * worker's ends as its descriptors 3 and 4, and waits for the greeting. ask writes one request and
 * waits for its reply through receive. receive turns a timeout, a closed stream or a garbled
 * stream into Hung or Crashed and reaps the child, so after any answer other than Reply, pid_ is
 * -1 and running() is false.
 */
#include "host/serve/WorkerProcess.h"

#include <signal.h>
#include <unistd.h>

#include "host/serve/ChildProcess.h"

namespace ofxhost::serve {

// Destruction asks the worker to quit and allows it one second.
WorkerProcess::~WorkerProcess() { stop(1000); }

void WorkerProcess::closePipes() {
    // Each descriptor is reset to -1 even when already closed, so a second call closes nothing
    // twice; reader_ goes too, so receive may only run while the pipes are open.
    for (int* fd : {&requestFd_, &replyFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    reader_.reset();
}

void WorkerProcess::kill(std::string& error) {
    if (pid_ <= 0) return;
    closePipes();
    const ChildEnd end = stopChild(pid_, SIGKILL, 0, false);
    pid_ = -1;
    error = describeEnd(end);
}

WorkerAnswer WorkerProcess::start(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    // Any earlier child is stopped first, so one object holds at most one worker.
    stop(1000);
    WorkerAnswer answer;
    int requestRead = -1, requestWrite = -1, replyRead = -1, replyWrite = -1;
    if (!makePipe(requestRead, requestWrite, answer.error)) return answer;
    if (!makePipe(replyRead, replyWrite, answer.error)) {
        close(requestRead);
        close(requestWrite);
        return answer;
    }
    ChildLaunch launch;
    launch.program = program;
    launch.args = {"serve-worker"};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    // stdin from nowhere; stdout and stderr to the server's stderr.
    launch.fds = {-1, STDERR_FILENO, STDERR_FILENO, requestRead, replyWrite};
    pid_ = startChild(launch, answer.error);
    // The parent drops the child's ends whether or not the launch worked; this way only the child
    // holds the reply pipe's write end, and its exit shows up as Closed.
    close(requestRead);
    close(replyWrite);
    requestFd_ = requestWrite;
    replyFd_ = replyRead;
    // A failed launch returns the default Crashed kind with startChild's error.
    if (pid_ <= 0) {
        closePipes();
        return answer;
    }
    reader_ = std::make_unique<MessageReader>(replyFd_);
    return receive(timeoutMs);
}

WorkerAnswer WorkerProcess::ask(const nlohmann::json& request, int timeoutMs) {
    WorkerAnswer answer;
    if (pid_ <= 0) return answer.error = "the worker is not running", answer;
    std::string ignored;
    // A worker that is gone shows in the reply that never comes.
    writeMessage(requestFd_, request, "", ignored);
    return receive(timeoutMs);
}

WorkerAnswer WorkerProcess::receive(int timeoutMs) {
    WorkerAnswer answer;
    std::string error;
    const ReadResult r = reader_->read(answer.reply, answer.block, timeoutMs, error);
    if (r == ReadResult::Message) {
        answer.kind = AnswerKind::Reply;
        return answer;
    }
    // A timeout kills the child here; kill fills answer.error with how it ended.
    if (r == ReadResult::TimedOut) {
        answer.kind = AnswerKind::Hung;
        kill(answer.error);
        return answer;
    }
    // Closed or garbled: the worker is gone or out of its mind; either way
    // it ends here, and how it ended is the news.
    answer.kind = AnswerKind::Crashed;
    // A garbled stream means the child may still be running, so it is killed before the wait
    // below.
    if (r == ReadResult::Malformed) ::kill(pid_, SIGKILL);
    closePipes();
    ChildEnd end;
    // Waits up to two seconds for the exit status, and forces the end if none comes.
    if (!waitChild(pid_, 2000, end)) end = stopChild(pid_, SIGKILL, 0, false);
    pid_ = -1;
    answer.error = describeEnd(end);
    return answer;
}

void WorkerProcess::stop(int graceMs) {
    if (pid_ <= 0) return;
    std::string ignored;
    // The quit request may fail to send; closing the pipes then gives the worker a closed request
    // stream, on which it returns.
    writeMessage(requestFd_, {{"op", "quit"}}, "", ignored);
    closePipes();
    ChildEnd end;
    if (!waitChild(pid_, graceMs, end)) stopChild(pid_, SIGKILL, 0, false);
    pid_ = -1;
}

}  // namespace ofxhost::serve
