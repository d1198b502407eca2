// The ofxhost subcommands. Each takes the arguments after its name, writes
// its result to out and one-line errors to err, and returns the exit code:
// 0 success, 1 bad input or usage, 2 a plug-in action failed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/Options.h"

namespace ofxhost {

using Args = std::vector<std::string>;

int commandList(const Args& args, std::ostream& out, std::ostream& err);
int commandDescribe(const Args& args, std::ostream& out, std::ostream& err);
int commandRender(const Args& args, std::ostream& out, std::ostream& err);
int commandRun(const Args& args, std::ostream& out, std::ostream& err);
int commandMontage(const Args& args, std::ostream& out, std::ostream& err);
// compare exits 0 when the images are the same within the tolerance, 1 when
// not, 2 on bad input.
int commandCompare(const Args& args, std::ostream& out, std::ostream& err);

// Dispatches argv[1] to a subcommand.
int runCommandLine(const Args& args, std::ostream& out, std::ostream& err);

std::string mainHelp();
// A command's help: its usage and the options it documents.
std::string commandHelp(Command command);

}  // namespace ofxhost
