#include "host/Commands.h"

namespace ofxhost {

int runCommandLine(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        (args.size() < 2 ? err : out) << kMainHelp;
        return args.size() < 2 ? 1 : 0;
    }
    const std::string cmd = args[1];
    const Args rest(args.begin() + 2, args.end());
    if (cmd == "list") return commandList(rest, out, err);
    if (cmd == "describe") return commandDescribe(rest, out, err);
    if (cmd == "render") return commandRender(rest, out, err);
    if (cmd == "run") return commandRun(rest, out, err);
    if (cmd == "montage") return commandMontage(rest, out, err);
    err << "ofxhost: unknown command '" << cmd << "' (see ofxhost --help)\n";
    return 1;
}

}  // namespace ofxhost
