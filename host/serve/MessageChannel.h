// The worker's conversation with the server over a pair of pipes: one JSON
// object per line, optionally followed by a binary block whose length the
// object gives in "bytes" (the frame's pixels travel that way, unencoded).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ofxhost::serve {

// Writes the message, and the block when it is not empty (the message's
// "bytes" is set to its size). False with error when the other end is gone.
bool writeMessage(int fd, nlohmann::json message, const std::string& block, std::string& error);

enum class ReadResult { Message, Closed, TimedOut, Malformed };

class MessageReader {
  public:
    explicit MessageReader(int fd) : fd_(fd) {}
    // The next message and its block. timeoutMs < 0 waits for ever; the
    // time counts for the whole message, block included.
    ReadResult read(nlohmann::json& message, std::string& block, int timeoutMs, std::string& error);

  private:
    // Fills buffer_ until it holds n bytes; false on end or timeout.
    ReadResult fill(size_t n, long long deadlineMs, std::string& error);
    ReadResult fillLine(size_t& end, long long deadlineMs, std::string& error);

    int fd_;
    std::string buffer_;
};

}  // namespace ofxhost::serve
