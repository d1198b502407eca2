// Every ofxhost option, declared once: its name, whether it takes a value,
// whether it may be repeated, which commands accept it, its help text and,
// for host options, how it is applied to HostOptions. The parser, the help
// text and the commands all read this table.
#pragma once

#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/Host.h"

namespace ofxhost {

enum class Command { List, Describe, Render, Run, Montage, Compare, Serve };

// Where an option's help appears: a section of the command's help, or only
// in the command's usage line (None).
enum class HelpSection { None, Render, Serve, Host };

// Applies one value of a host option (the last one unless the option is
// repeatable; "" for a flag). False with error when the value is bad.
using ApplyHostOption = bool (*)(const std::string& value, HostOptions& host, std::string& error);

struct OptionDecl {
    const char* name;       // without dashes
    const char* valueName;  // shown in help; nullptr for a flag
    bool repeatable;        // every value is applied, not only the last
    unsigned commands;      // bit set of commandBit()
    HelpSection section;
    const char* usage;      // the help's left column when not "--name VALUE"
    const char* help;       // lines separated by '\n'; nullptr when another entry's usage covers it
    ApplyHostOption apply;  // host options; nullptr when the command reads the value itself
};

constexpr unsigned commandBit(Command c) { return 1u << static_cast<unsigned>(c); }

const std::vector<OptionDecl>& optionTable();

// The options a command accepts, for parseArgs.
OptionSpec optionsFor(Command command);

// The command's help section, formatted as "  --name VALUE  help…" with the
// help in a column.
std::string optionHelp(HelpSection section, Command command);

// Applies the host options given on the command line, in table order.
bool hostOptionsFrom(const ParsedArgs& args, HostOptions& host, std::string& error);

}  // namespace ofxhost
