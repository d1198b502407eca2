// Command-line parsing shared by the subcommands: positional arguments and
// --options (as "--name value" or "--name=value"), checked against the
// options each subcommand accepts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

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

// "WxH" → width, height (both positive).
bool parseSize(const std::string& text, int& w, int& h);
// Whole number / real number with nothing else in the text.
bool parseInt(const std::string& text, int& v);
bool parseDouble(const std::string& text, double& v);
bool parseWholeNumber(const std::string& text, long long& v);
// "A:B" → first, last (whole frames, A <= B).
bool parseFrameRange(const std::string& text, double& first, double& last);
// "X,Y" → two integers.
bool parseIntPair(const std::string& text, int& x, int& y);
// "A:B" → frames from A to B inclusive, counted in 64 bits (a full int range
// has more frames than an int holds).
long long frameCount(double first, double last);
std::vector<std::string> splitString(const std::string& text, char sep);
// A value quoted for an error message: 'text', cut short with its length
// when long, so that a pasted file does not fill the terminal.
std::string quoteValue(const std::string& text);

}  // namespace ofxhost
