/*
 * Frames messages on a pipe: a JSON line, then, when it has a "bytes" count, that many raw bytes.
 * The reader keeps one buffer across calls, so bytes read past one message stay there for the next
 * read. One deadline covers both the line and the block.
 */
#include "host/serve/MessageChannel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/JsonOutput.h"

namespace ofxhost::serve {

namespace {

// A line longer than this is not a message of ours.
constexpr size_t kMaxLine = 64u << 20;
// Nor is a block larger than the largest frame.
constexpr long long kMaxBlock = 4LL << 30;

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Short writes are resumed from where they stopped, and interrupted writes are retried.
bool writeAll(int fd, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error = std::string("the other side is gone: ") + std::strerror(errno), false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool writeMessage(int fd, nlohmann::json message, const std::string& block, std::string& error) {
    // message is a copy, so adding "bytes" leaves the caller's object unchanged. An empty block
    // adds no "bytes", and the reader then returns an empty block.
    if (!block.empty()) message["bytes"] = block.size();
    const std::string line = jsonText(message) + "\n";
    return writeAll(fd, line.data(), line.size(), error) && writeAll(fd, block.data(), block.size(), error);
}

ReadResult MessageReader::fill(size_t n, long long deadline, std::string& error) {
    char chunk[1 << 16];
    while (buffer_.size() < n) {
        int wait = -1;
        // The time left is recomputed on each pass, so all the polls together never outlast the
        // deadline. A deadline of -1 makes poll wait indefinitely.
        if (deadline >= 0) {
            const long long left = deadline - nowMs();
            if (left <= 0) return ReadResult::TimedOut;
            wait = static_cast<int>(left);
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return error = std::strerror(errno), ReadResult::Closed;
        if (ready == 0) return ReadResult::TimedOut;
        // A read may take up to 64 KiB beyond n. Whatever is over is kept in buffer_ for later
        // calls.
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ReadResult::Closed;
        buffer_.append(chunk, static_cast<size_t>(got));
    }
    return ReadResult::Message;
}

ReadResult MessageReader::fillLine(size_t& end, long long deadline, std::string& error) {
    size_t searched = 0;
    for (;;) {
        end = buffer_.find('\n', searched);
        if (end != std::string::npos) return ReadResult::Message;
        if (buffer_.size() > kMaxLine) return error = "a message line beyond its limit", ReadResult::Malformed;
        // Searching resumes where the last scan ended, and fill is asked for just one more byte
        // than the buffer already holds.
        searched = buffer_.size();
        const ReadResult r = fill(buffer_.size() + 1, deadline, error);
        if (r != ReadResult::Message) return r;
    }
}

ReadResult MessageReader::read(nlohmann::json& message, std::string& block, int timeoutMs, std::string& error) {
    const long long deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    size_t end = 0;
    ReadResult r = fillLine(end, deadline, error);
    if (r != ReadResult::Message) return r;
    // With exceptions off, a bad line parses to a discarded value. That value is not an object, so
    // the line ends as Malformed below.
    message = nlohmann::json::parse(buffer_.begin(), buffer_.begin() + static_cast<long>(end), nullptr, false);
    // The line and its newline are removed even when the line turns out to be malformed, so the
    // next read starts after it.
    buffer_.erase(0, end + 1);
    if (!message.is_object()) return error = "a message that is not a JSON object", ReadResult::Malformed;
    block.clear();
    const auto bytes = message.find("bytes");
    if (bytes == message.end()) return ReadResult::Message;
    // Only a non-negative integer of at most 4 GiB is accepted. For example, "bytes": 12 makes the
    // next 12 buffered bytes the block, while -1 or 1.5 is refused.
    if (!bytes->is_number_unsigned() || bytes->get<long long>() > kMaxBlock)
        return error = "a block of a bad size", ReadResult::Malformed;
    const size_t n = bytes->get<size_t>();
    r = fill(n, deadline, error);
    if (r != ReadResult::Message) return r;
    block.assign(buffer_, 0, n);
    buffer_.erase(0, n);
    return ReadResult::Message;
}

}  // namespace ofxhost::serve
