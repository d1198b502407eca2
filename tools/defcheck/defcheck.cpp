// defcheck: the effect author's check of a definition file, run by the build
// on every effect and by hand while writing one.
//
//   defcheck [--strict] [--embedded] [--synthesize-pages] [--quiet]
//            [--kernel FILE]... FILE.xml
//
// Every finding is printed to stderr as FILE:LINE:COL: error|warning: TEXT.
// Exit status: 0 clean (or warnings only), 1 errors, 2 warnings under
// --strict, 64 a wrong command line. A definition without errors is printed
// to stdout as JSON (unless --quiet).

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "DefinitionJson.h"
#include "definition/DefinitionError.h"
#include "definition/DefinitionLint.h"
#include "definition/XMLEffectDefinition.h"

namespace {

// Text printed by --help to stdout (status 0), and after a wrong command line to stderr (status
// 64).
const char* const kUsage =
    "usage: defcheck [--strict] [--embedded] [--synthesize-pages] [--quiet]\n"
    "                [--kernel FILE]... FILE.xml\n"
    "\n"
    "Checks an effect definition: prints every finding to stderr as\n"
    "FILE:LINE:COL: error|warning: TEXT and, when there is no error, the\n"
    "parsed definition as JSON to stdout.\n"
    "Exit status: 0 clean, 1 errors, 2 warnings with --strict, 64 usage.\n"
    "\n"
    "  --strict            warnings fail too (exit status 2)\n"
    "  --embedded          the rules of a definition built into a bundle (a\n"
    "                      <pipeline> of <process> elements is required); by\n"
    "                      default the file rules apply, which also accept the\n"
    "                      older <pipelines>, step and <kernels> forms\n"
    "  --synthesize-pages  complete a definition without <pages> with the\n"
    "                      default page layout, as hosts with pages see it\n"
    "  --quiet             print the findings only, no JSON\n"
    "  --kernel FILE       a kernel source the effect is built with (repeat for\n"
    "                      each); without it, the files beside the definition\n";

// The usage status sits outside the 0, 1 and 2 that a check can return, so the build can tell a
// misused tool from a failing definition.
constexpr int kUsageStatus = 64;
// Far beyond any hand-written definition; refuses a runaway file before
// reading it whole.
constexpr long long kMaxDefinitionBytes = 16ll << 20;

// The command line, filled by parseArguments and read by check; kernels holds base names only.
struct Options {
    bool strict = false;
    bool embedded = false;
    bool synthesizePages = false;
    bool quiet = false;
    std::vector<std::string> kernels;
    std::string path;
};

// Findings are printed as one line each, so embedded newlines would break the FILE:LINE:COL:
// format.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder for opendir: "dir/a.xml" gives "dir", "/a.xml" gives "/" (the slash at position 0 is
// kept), and "a.xml" gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Every entry name in the definition's folder, including "." and ".." and the definition itself;
// an unreadable folder yields an empty list.
std::vector<std::string> filesBeside(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(folderOf(path).c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// The file's text, or a reason it is not read: only a regular file of
// bounded size is.
bool readDefinition(const std::string& path, std::string& text, std::string& reason) {
    // stat is checked before opening so that a directory, a device or a pipe gets its own reason
    // and an oversized file is refused unread.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "is a directory, not a definition file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "is not a regular file";
        return false;
    }
    if (info.st_size > kMaxDefinitionBytes) {
        reason = "is " + std::to_string(info.st_size) + " bytes; a definition may have at most " +
                 std::to_string(kMaxDefinitionBytes) + " bytes";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    // The file is read in 64 KiB pieces.
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
        // The file may have grown since stat, so reading stops as soon as the text passes the
        // limit (16 << 20 = 16777216 bytes).
        if (static_cast<long long>(text.size()) > kMaxDefinitionBytes) break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        reason = "cannot read: input/output error";
        return false;
    }
    // Reached only after the break above; the partial text is discarded by returning false.
    if (static_cast<long long>(text.size()) > kMaxDefinitionBytes) {
        reason = "grew beyond " + std::to_string(kMaxDefinitionBytes) + " bytes while being read";
        return false;
    }
    return true;
}

// Prints findings and counts them, converting byte offsets into the file to line and column
// through a LineIndex built once from the text.
class Report {
  public:
    Report(const std::string& path, const std::string& text) : path(path), lines(text) {}
    void print(FindingSeverity severity, std::ptrdiff_t offset, const std::string& message) {
        std::string where = path;
        // A negative offset means the finding has no position, so only the path is printed.
        if (offset >= 0) {
            const TextPosition position = lines.at(offset);
            where += ":" + std::to_string(position.line) + ":" + std::to_string(position.column);
        }
        const bool isError = severity == FindingSeverity::Error;
        (isError ? errors : warnings)++;
        std::cerr << where << ": " << (isError ? "error" : "warning") << ": " << oneLine(message) << '\n';
    }
    // Read by check to choose the exit status.
    int errors = 0;
    int warnings = 0;

  private:
    std::string path;
    LineIndex lines;
};

// Returns an exit status when the program should stop now (help, usage error), or -1 when options
// are complete and checking should go on.
int parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--embedded") {
            options.embedded = true;
        } else if (arg == "--synthesize-pages") {
            options.synthesizePages = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--kernel") {
            if (i + 1 >= argc) {
                std::cerr << "defcheck: --kernel needs a file\n";
                return kUsageStatus;
            }
            // Only the base name is kept, so it can be compared with the names filesBeside would
            // list.
            options.kernels.push_back(baseName(argv[++i]));
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            std::cerr << "defcheck: unknown option " << arg << "\n" << kUsage;
            return kUsageStatus;
        } else if (options.path.empty()) {
            // With "--" as the last argument there is no next one, and "--" itself becomes the
            // path.
            options.path = arg == "--" && i + 1 < argc ? argv[++i] : arg;
        } else {
            std::cerr << "defcheck: only one definition file at a time\n" << kUsage;
            return kUsageStatus;
        }
    }
    if (options.path.empty()) {
        std::cerr << kUsage;
        return kUsageStatus;
    }
    // Negative, so main's status >= 0 test lets checking proceed.
    return -1;
}

// The reader's refusal as a finding. The embedded reader wraps its texts in
// words about parsing, which say nothing to an author here.
Finding readerFinding(std::string message, std::ptrdiff_t offset) {
    // Only a leading wrapper is removed; a message without it passes through unchanged.
    const std::string wrapper = "Failed to parse embedded XML: ";
    if (message.compare(0, wrapper.size(), wrapper) == 0) message.erase(0, wrapper.size());
    return Finding{FindingSeverity::Error, offset, message};
}

// A document pugixml refused at a mismatched or missing end tag: the tag
// left open, where it opened.
void explainUnclosedTag(const std::string& text, const pugi::xml_parse_result& result, Finding& refusal) {
    // Other pugixml statuses keep the reader's own message and offset.
    if (result.status != pugi::status_end_element_mismatch && result.status != pugi::status_bad_end_element &&
        result.status != pugi::status_unrecognized_tag)
        return;
    // An empty name means no open tag was found before the failure point, and the refusal is left
    // as it was.
    const OpenTag open = openTagAt(text, result.offset);
    if (open.name.empty()) return;
    const LineIndex lines(text);
    const TextPosition closing = lines.at(result.offset);
    // The end tag is "never closed" when nothing but whitespace follows the failure point;
    // otherwise the line and column where pugixml stopped are given.
    const bool atEnd = static_cast<size_t>(result.offset) >= text.size() ||
                       text.find_first_not_of(" \t\r\n", static_cast<size_t>(result.offset)) == std::string::npos;
    // The finding moves to where the tag opened, and the closing position is named in the text
    // instead.
    refusal.offset = open.offset;
    refusal.message += ": <" + open.name + "> opened here is " +
                       (atEnd ? std::string("never closed")
                              : "not closed before line " + std::to_string(closing.line) + ", column " +
                                    std::to_string(closing.column));
}

// Returns 1 for errors (including an unreadable file or a failed write of the JSON), 2 for
// warnings under --strict, and 0 otherwise.
int check(const Options& options) {
    std::string text, reason;
    if (!readDefinition(options.path, text, reason)) {
        std::cerr << options.path << ": error: " << reason << '\n';
        return 1;
    }
    Report report(options.path, text);

    XMLEffectDefinition definition;
    bool parsed = false;
    std::vector<Finding> findings;
    Finding refusal;
    // Embedded mode parses the text already read; file mode hands the reader the path, so the file
    // is read again there.
    if (options.embedded) {
        std::ptrdiff_t offset = -1;
        parsed = definition.parseFromEmbeddedXML(text.c_str(), &reason, &offset);
        if (!parsed) refusal = readerFinding(reason, offset);
    } else {
        try {
            definition.parseXML(options.path);
            parsed = true;
        } catch (const DefinitionError& e) {
            refusal = readerFinding(e.what(), e.offset);
        } catch (const std::exception& e) {
            refusal = readerFinding(e.what(), -1);
        }
    }

    // The checks read their own copy, parsed in place so that attributes
    // have positions. They run whether or not the reader accepted the
    // definition: its refusal is often the consequence of a mistake they
    // name (a duplicate, a framework name), and every finding of the file
    // is wanted in one run.
    std::string buffer = text;
    // load_buffer_inplace parses inside buffer, so buffer must outlive document; text stays
    // unmodified for LineIndex and for lintAttributeText.
    pugi::xml_document document;
    const pugi::xml_parse_result loaded = document.load_buffer_inplace(&buffer[0], buffer.size());
    if (loaded) {
        LintOptions lint;
        lint.embedded = options.embedded;
        lint.checkKernelFiles = true;
        // Explicit --kernel files replace the folder listing entirely.
        lint.kernelFiles = options.kernels.empty() ? filesBeside(options.path) : options.kernels;
        findings = lintDefinition(document, buffer, lint);
        const std::vector<Finding> raw = lintAttributeText(document, buffer, text);
        findings.insert(findings.end(), raw.begin(), raw.end());
    } else if (!parsed) {
        explainUnclosedTag(text, loaded, refusal);
    }
    if (!parsed) {
        // The same mistake said better by a check, in the same tag, replaces
        // the refusal.
        const size_t tagEnd = refusal.offset < 0 ? std::string::npos : text.find('>', refusal.offset);
        const bool restated = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
            return f.severity == FindingSeverity::Error && refusal.offset >= 0 && f.offset >= refusal.offset &&
                   (tagEnd == std::string::npos || f.offset <= static_cast<std::ptrdiff_t>(tagEnd));
        });
        if (!restated) findings.push_back(refusal);
    }
    // Sorted by position in the file, with positionless findings (offset -1) first; stable, so
    // findings at the same offset keep the order the checks produced.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    for (const Finding& finding : findings) report.print(finding.severity, finding.offset, finding.message);

    // No JSON is printed when there is any error, reader refusal included.
    if (report.errors > 0) return 1;
    if (!options.quiet) {
        // Applied only to the printed copy, after every check has run.
        if (options.synthesizePages) definition.synthesizeDefaultPages();
        std::cout << definitionToJson(definition).dump(2) << '\n';
        if (!std::cout.good()) return 1;
    }
    // Tested after the JSON is printed, so under --strict the JSON still reaches stdout before
    // status 2.
    if (report.warnings > 0 && options.strict) {
        std::cerr << options.path << ": error: " << report.warnings << (report.warnings == 1 ? " warning" : " warnings")
                  << " made fatal by --strict\n";
        return 2;
    }
    return 0;
}

}  // namespace

// Exceptions that escape check are reported as an error against the definition's path and give
// status 1.
int main(int argc, char** argv) {
    Options options;
    const int status = parseArguments(argc, argv, options);
    // Zero (help) and 64 (usage) both end here, before any file is read.
    if (status >= 0) return status;
    try {
        return check(options);
    } catch (const std::exception& e) {
        std::cerr << options.path << ": error: " << oneLine(e.what()) << '\n';
        return 1;
    }
}
