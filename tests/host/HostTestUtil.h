// Running the ofxhost command in tests: exit code, stdout and stderr.
#pragma once

#include <string>
#include <vector>

#include "Process.h"

namespace hosttest {

using RunResult = testsupport::ProcessResult;
using testsupport::parseProbes;
using testsupport::ProbeLine;
using testsupport::scratchDir;
using testsupport::writeFile;

// Runs ofxhost with the arguments (no shell).
RunResult runHost(const std::vector<std::string>& args);

}  // namespace hosttest
