#pragma once
// Points the process-wide logger at a file of the running test's own (named
// after its suite and test, and the process) at DEBUG level, and removes the
// file and its backups afterwards, so that tests run side by side never read
// one another's lines.

#include <string>

class TestLog {
  public:
    TestLog();
    ~TestLog();
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    // Everything logged so far.
    std::string text() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

  private:
    std::string path;
};
