// Command-line parsing shared by the subcommands: positional arguments and
// --options (as "--name value" or "--name=value"), checked against the
// options each subcommand accepts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/Host.h"

namespace ofxhost {

struct ParsedArgs {
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> options;  // name without dashes → value ("" for flags)

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& fallback = "") const;
    std::vector<std::string> all(const std::string& name) const;
};

struct OptionSpec {
    std::set<std::string> withValue;
    std::set<std::string> flags;
};

// False with error for an unknown option or a missing value.
bool parseArgs(const std::vector<std::string>& args, const OptionSpec& accepted, ParsedArgs& out, std::string& error);

// The host options every plug-in command accepts: --host, --host-prop,
// --reject, --cuda, --row-padding, --notify, --threads, --timeout,
// --host-profile, --no-suite, --unknown-prop.
OptionSpec hostOptionSpec();
bool hostOptionsFrom(const ParsedArgs& args, HostOptions& host, std::string& error);

// "WxH" → width, height (both positive).
bool parseSize(const std::string& text, int& w, int& h);
// Whole number / real number with nothing else in the text.
bool parseInt(const std::string& text, int& v);
bool parseDouble(const std::string& text, double& v);
// "A:B" → first, last (whole frames, A <= B).
bool parseFrameRange(const std::string& text, double& first, double& last);
// "X,Y" → two integers.
bool parseIntPair(const std::string& text, int& x, int& y);
std::vector<std::string> splitString(const std::string& text, char sep);

}  // namespace ofxhost
