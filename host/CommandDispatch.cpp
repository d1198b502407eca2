/*
 * Dispatches the first command-line argument to its command function through a fixed name table,
 * passing the remaining arguments and both output streams; an unknown name prints an error and
 * returns 1.
 */
#include "host/Commands.h"
#include "host/serve/ServeCommands.h"

namespace ofxhost {

namespace {

struct CommandEntry {
    const char* name;
    int (*run)(const Args&, std::ostream&, std::ostream&);
};

constexpr CommandEntry kCommands[] = {
    {"list", commandList},
    {"describe", commandDescribe},
    {"render", commandRender},
    {"run", commandRun},
    {"montage", commandMontage},
    {"compare", commandCompare},
    {"serve", serve::commandServe},
    // Started by serve only; not in the help.
    {"serve-worker", serve::commandServeWorker},
};

}  // namespace

int runCommandLine(const Args& args, std::ostream& out, std::ostream& err) {
    // With no command the help goes to err and the exit code is 1; an explicit help request prints
    // it to out and returns 0.
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        (args.size() < 2 ? err : out) << mainHelp();
        return args.size() < 2 ? 1 : 0;
    }
    const std::string cmd = args[1];
    // rest drops the program name and the command name, so each command sees only its own
    // arguments.
    const Args rest(args.begin() + 2, args.end());
    for (const CommandEntry& c : kCommands)
        if (cmd == c.name) return c.run(rest, out, err);
    err << "ofxhost: unknown command '" << cmd << "' (see ofxhost --help)\n";
    return 1;
}

}  // namespace ofxhost
