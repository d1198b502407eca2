// The worker's framing over a pipe: a message with its block arrives whole
// (even when the block spans many reads), and an end, a silence or garbage
// are told apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "host/serve/MessageChannel.h"

using namespace ofxhost::serve;
using nlohmann::json;

namespace {

// Owns both ends of a pipe. -1 marks an end that is closed or was never opened, so closing twice
// cannot happen. If pipe() fails, both ends stay -1.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0) close(read);
    }
    // Closing only the write end lets a test make the reader see end of stream.
    void closeWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
};

}  // namespace

TEST(MessageChannel, MessagesAndBlocksArriveWholeAndInOrder) {
    Pipe p;
    // 3 MiB is more than a pipe buffer holds, so writeMessage blocks until the reader drains it.
    // That is why the writer runs on its own thread. The i * 7 pattern makes neighbouring bytes
    // differ, so a shifted or truncated block would not compare equal.
    std::string block(3 << 20, '\0');  // more than a pipe holds: written while read
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    std::thread writer([&] {
        std::string error;
        // The string holds a newline, so the framing must survive it. The reader also sees a
        // "bytes" field giving the block length.
        writeMessage(p.write, {{"ok", true}, {"text", "a\nb"}}, block, error);
        writeMessage(p.write, {{"ok", false}}, "", error);
    });
    MessageReader reader(p.read);
    json m;
    std::string got, error;
    // 10000 is the timeout in milliseconds.
    ASSERT_EQ(reader.read(m, got, 10000, error), ReadResult::Message) << error;
    EXPECT_EQ(m["text"], "a\nb");
    EXPECT_EQ(m["bytes"], block.size());
    EXPECT_TRUE(got == block);
    ASSERT_EQ(reader.read(m, got, 10000, error), ReadResult::Message) << error;
    EXPECT_EQ(m, (json{{"ok", false}}));
    EXPECT_TRUE(got.empty());
    writer.join();
}

TEST(MessageChannel, AnEndASilenceAndGarbageAreToldApart) {
    struct Case {
        std::string what, written;
        bool closeAfter;
        ReadResult expected;
    };
    const std::vector<Case> cases = {
        {"nothing, then the end", "", true, ReadResult::Closed},
        {"half a message, then the end", "{\"ok\": tr", true, ReadResult::Closed},
        {"a block cut short", "{\"bytes\": 10}\n12345", true, ReadResult::Closed},
        {"silence", "", false, ReadResult::TimedOut},
        {"a block that never comes", "{\"bytes\": 10}\n", false, ReadResult::TimedOut},
        {"not JSON", "hello\n", false, ReadResult::Malformed},
        {"JSON that is not an object", "[1, 2]\n", false, ReadResult::Malformed},
        {"a negative block", "{\"bytes\": -1}\n", false, ReadResult::Malformed},
        {"a block beyond any frame", "{\"bytes\": 99999999999999}\n", false, ReadResult::Malformed},
    };
    for (const Case& c : cases) {
        Pipe p;
        // Each case is small enough to fit in the pipe buffer, so it is written before any reader
        // exists.
        ASSERT_EQ(write(p.write, c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
        // With the write end closed, the reader reaches end of stream and reports Closed. Left
        // open, it finds no more data and reports TimedOut once the 50 ms timeout runs out.
        if (c.closeAfter) p.closeWrite();
        MessageReader reader(p.read);
        json m;
        std::string block, error;
        EXPECT_EQ(reader.read(m, block, 50, error), c.expected) << c.what;
    }
}
