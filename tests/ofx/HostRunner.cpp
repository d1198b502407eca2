/*
 * Runs the OFXHOST_EXE program with the given arguments, keeping its exit code, stdout and stderr,
 * and parses stdout as JSON. runScript first writes the script to script.json in the scratch
 * directory, then passes "run", the bundle and that path, followed by any extra arguments.
 */
#include "HostRunner.h"

#include "Process.h"

namespace ofxtest {

HostRun runHost(const std::vector<std::string>& args) {
    testsupport::ProcessResult r = testsupport::runProgram(OFXHOST_EXE, args);
    HostRun run;
    run.exitCode = r.code;
    run.out = std::move(r.out);
    run.err = std::move(r.err);
    // Parsing with exceptions off yields a discarded value on bad input. That value is replaced by
    // null, so a run with non-JSON output still returns.
    run.json = nlohmann::json::parse(run.out, nullptr, false);
    if (run.json.is_discarded()) run.json = nullptr;
    return run;
}

HostRun runScript(const std::string& bundle, const nlohmann::json& script, const std::vector<std::string>& extraArgs) {
    const std::string scriptPath = testsupport::scratchDir() + "/script.json";
    testsupport::writeFile(scriptPath, script.dump());
    std::vector<std::string> args{"run", bundle, scriptPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return runHost(args);
}

}  // namespace ofxtest
