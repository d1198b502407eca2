/*
 * Builds a log name from the running test's suite and name and the process id, points the
 * process-wide Logger at it at DEBUG level, and on destruction shuts the logger down and deletes
 * the log and its .1 and .2 backups.
 */
#include "TestLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/Logger.h"

TestLog::TestLog() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "ofxfw_test_";
    name += info ? std::string(info->test_suite_name()) + "_" + info->name() : "none";
    // Parameterised test names contain '/', which would turn the log name into a path through
    // folders.
    for (char& c : name)
        if (c == '/') c = '_';
    name += "_" + std::to_string(static_cast<long>(getpid()));
    Logger& log = Logger::getInstance();
    log.setEffectName(name);
    log.setDebugLevel(LOG_DEBUG);
    path = log.getLogFilePath();
}

TestLog::~TestLog() {
    Logger::getInstance().shutdown();
    std::remove(path.c_str());
    std::remove((path + ".1").c_str());
    std::remove((path + ".2").c_str());
}

// Flushing first makes lines still buffered in the logger part of the text.
std::string TestLog::text() const {
    Logger::getInstance().flush();
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
