// Running the ofxhost command in tests: exit code, stdout and stderr.
#pragma once

#include <string>
#include <vector>

namespace hosttest {

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs ofxhost with the arguments (no shell), in a scratch folder of the test.
RunResult runHost(const std::vector<std::string>& args);
// A fresh scratch folder for the running test.
std::string scratchDir();
void writeFile(const std::string& path, const std::string& text);

// The lines "X Y R G B A frame=T" the render command prints for --probe.
struct ProbeLine {
    int x = 0, y = 0;
    double rgba[4] = {0, 0, 0, 0};
    double frame = 0;
};
std::vector<ProbeLine> parseProbes(const std::string& out);

}  // namespace hosttest
