/*
 * Hands every argument, the program name included, to runCommandLine; an escaping exception prints
 * with an ofxhost: prefix and exits 1.
 */
#include <iostream>

#include "host/Commands.h"

int main(int argc, char** argv) {
    const ofxhost::Args args(argv, argv + argc);
    try {
        const int rc = ofxhost::runCommandLine(args, std::cout, std::cerr);
        std::cout.flush();
        return rc;
    } catch (const std::exception& e) {
        std::cerr << "ofxhost: " << e.what() << "\n";
        return 1;
    }
}
