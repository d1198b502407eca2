/*
 * Starts the ofxhost executable at the OFXHOST_EXE path with the given arguments and returns its
 * exit code, stdout and stderr.
 */
#include "HostTestUtil.h"

namespace hosttest {

RunResult runHost(const std::vector<std::string>& args) { return testsupport::runProgram(OFXHOST_EXE, args); }

}  // namespace hosttest
