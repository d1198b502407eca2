// What the tests that run programs share: running one with its output
// captured (no shell), scratch folders per test, small files, and the probe
// lines 'ofxhost render --probe' prints.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int code = -1;  // exit code; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs exe with the arguments and waits for it.
ProcessResult runProgram(const std::string& exe, const std::vector<std::string>& args);

// A folder of its own for the running test (made on first use).
std::string scratchDir();
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// The lines "X Y R G B A frame=T" of a render's --probe output.
struct ProbeLine {
    int x = 0, y = 0;
    double rgba[4] = {0, 0, 0, 0};
    double frame = 0;
};
std::vector<ProbeLine> parseProbes(const std::string& out);

}  // namespace testsupport
