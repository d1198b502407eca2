/*
 * Turns argument lists into ParsedArgs and converts option texts into numbers, sizes, frame ranges
 * and pairs. parseArgs fills positional and options in one pass and refuses any option missing
 * from the given OptionSpec; callers then read values through has, get and all. Each number parser
 * demands that the whole text be consumed. The size, range and pair parsers split on a separator
 * and run parseInt on each side.
 */
#include "host/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/Limits.h"

namespace ofxhost {

// Repeated options keep every value in the multimap in insertion order, and get returns the last
// one, so "--tolerance 1 --tolerance 2" reads "2".
std::string ParsedArgs::get(const std::string& name, const std::string& fallback) const {
    auto range = options.equal_range(name);
    if (range.first == range.second) return fallback;
    std::string last;
    for (auto it = range.first; it != range.second; ++it) last = it->second;
    return last;
}

std::vector<std::string> ParsedArgs::all(const std::string& name) const {
    std::vector<std::string> out;
    auto range = options.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}

bool parseArgs(const std::vector<std::string>& args, const OptionSpec& accepted, ParsedArgs& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only "--" followed by at least one character is an option: a bare "--", or a single-dash
        // word other than "-h" such as "-5", goes to positional.
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            std::string name = a.substr(2), value;
            const auto eq = name.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                // Splitting at the first '=' keeps any later ones in the value: "--x=a=b" gives
                // name x and value "a=b", and "--x=" gives an empty value.
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            if (accepted.flags.count(name)) {
                if (inlineValue) return error = "option --" + name + " takes no value", false;
                out.options.emplace(name, "");
            } else if (accepted.withValue.count(name)) {
                if (!inlineValue) {
                    if (i + 1 >= args.size()) return error = "option --" + name + " needs a value", false;
                    // The next argument is taken as the value whatever it looks like, so "--diff
                    // --help" gives diff the value "--help".
                    value = args[++i];
                }
                out.options.emplace(name, value);
            } else {
                return error = "unknown option --" + name, false;
            }
        } else if (a == "-h") {
            out.options.emplace("help", "");
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

bool parseInt(const std::string& text, int& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared first because strtol only sets it on failure; ERANGE then marks a value too
    // large for long.
    errno = 0;
    const long x = std::strtol(text.c_str(), &end, 10);
    // end must reach the terminating null, so trailing text such as "12px" fails, while leading
    // spaces and a sign such as "+5" are accepted by strtol.
    if (*end || errno || x < INT_MIN || x > INT_MAX) return false;
    v = static_cast<int>(x);
    return true;
}

bool parseDouble(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", which isfinite then rejects; v is written even when false is
    // returned.
    return !*end && !errno && std::isfinite(v);
}

bool parseWholeNumber(const std::string& text, long long& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(text.c_str(), &end, 10);
    return !*end && !errno;
}

// The cast truncates toward zero. For 1:10 this gives 10, and for INT_MIN:INT_MAX it gives
// 4294967296, which needs 64 bits.
long long frameCount(double first, double last) { return static_cast<long long>(last - first) + 1; }

std::string quoteValue(const std::string& text) {
    constexpr size_t kShown = 60;
    if (text.size() <= kShown) return "'" + text + "'";
    // Cut on a character boundary of UTF-8.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // Continuation bytes have the form 10xxxxxx, so backing off them leaves cut on a lead byte.
    // substr then stops before that byte, and no character is split. The count in parentheses is
    // text.size(), which is in bytes.
    return "'" + text.substr(0, cut) + "…' (" + std::to_string(text.size()) + " characters)";
}

bool parseSize(const std::string& text, int& w, int& h) {
    // Splits at the first 'x', so "1920x1080" gives 1920 and 1080. Both sides must be positive and
    // at most kMaxImageSide, and "x10" fails on its empty left side.
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    return parseInt(text.substr(0, x), w) && parseInt(text.substr(x + 1), h) && w > 0 && h > 0 && w <= kMaxImageSide &&
           h <= kMaxImageSide;
}

bool parseFrameRange(const std::string& text, double& first, double& last) {
    const auto c = text.find(':');
    if (c == std::string::npos) return false;
    int a = 0, b = 0;
    // Negative frames pass, as in "-5:-1". A second colon stays in the right side and makes
    // parseInt fail.
    if (!parseInt(text.substr(0, c), a) || !parseInt(text.substr(c + 1), b) || a > b) return false;
    first = a;
    last = b;
    return true;
}

bool parseIntPair(const std::string& text, int& x, int& y) {
    const auto c = text.find(',');
    if (c == std::string::npos) return false;
    // No sign or order check is made here, unlike parseSize and parseFrameRange.
    return parseInt(text.substr(0, c), x) && parseInt(text.substr(c + 1), y);
}

// getline drops one trailing empty field: "a,,b" gives a, "", b, but "a," gives only a, and ""
// gives an empty vector.
std::vector<std::string> splitString(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, sep)) out.push_back(item);
    return out;
}

}  // namespace ofxhost
