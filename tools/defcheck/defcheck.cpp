// defcheck: lets an effect author check a definition file before building.
//
//   defcheck [--synthesize-pages] [--embedded] FILE.xml
//
// Prints the parsed definition as JSON and exits 0, or prints the reader's
// message on one line and exits 1. Usage errors exit 2.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "DefinitionJson.h"
#include "definition/XMLEffectDefinition.h"

namespace {

const char* const kUsage =
    "usage: defcheck [--synthesize-pages] [--embedded] FILE.xml\n"
    "\n"
    "Reads an effect definition and prints it as JSON, or prints why it is\n"
    "rejected (exit status 1).\n"
    "\n"
    "  --synthesize-pages  complete a definition without <pages> with the\n"
    "                      default page layout, as hosts with pages see it\n"
    "  --embedded          read FILE with the rules of a definition built into\n"
    "                      a bundle (a <pipeline> of <process> elements is\n"
    "                      required); by default the file rules apply, which\n"
    "                      also accept the older <pipelines>, step and\n"
    "                      <kernels> forms\n";

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

int reject(const std::string& message) {
    std::cerr << oneLine(message) << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool synthesizePages = false;
    bool embedded = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--synthesize-pages") {
            synthesizePages = true;
        } else if (arg == "--embedded") {
            embedded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            std::cerr << "defcheck: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else if (path.empty()) {
            path = arg == "--" && i + 1 < argc ? argv[++i] : arg;
        } else {
            std::cerr << "defcheck: only one definition file at a time\n" << kUsage;
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    XMLEffectDefinition definition;
    try {
        if (embedded) {
            std::ifstream in(path, std::ios::binary);
            if (!in) return reject("Cannot read " + path);
            std::stringstream content;
            content << in.rdbuf();
            std::string reason;
            if (!definition.parseFromEmbeddedXML(content.str().c_str(), &reason)) return reject(reason);
        } else {
            definition.parseXML(path);
        }
        if (synthesizePages) definition.synthesizeDefaultPages();
        std::cout << definitionToJson(definition).dump(2) << '\n';
    } catch (const std::exception& e) {
        return reject(e.what());
    }
    return std::cout.good() ? 0 : 1;
}
