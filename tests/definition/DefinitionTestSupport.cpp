/*
 * Runs a definition through either parse entry point. embeddedError turns a false result from the
 * embedded parse into its reason text. parseAsFile writes the text to a mkstemp file for parseXML,
 * and fileError returns the message of any exception that parse throws.
 */
#include "DefinitionTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/Logger.h"

std::string effectDocument(const std::string& body) {
    return "<effect name=\"Test\" category=\"Tests\">" + body + "</effect>";
}

std::string embeddedError(XMLEffectDefinition& definition, const std::string& text) {
    std::string reason;
    return definition.parseFromEmbeddedXML(text.c_str(), &reason) ? std::string() : reason;
}

void parseAsFile(XMLEffectDefinition& definition, const std::string& text) {
    char path[] = "/tmp/ofxfw_definition_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // The destructor deletes the file on every exit, including when parseXML throws to fileError.
    struct Remove {
        const char* p;
        ~Remove() { std::remove(p); }
    } remover{path};
    definition.parseXML(path);
}

std::string fileError(const std::string& text) {
    XMLEffectDefinition definition;
    try {
        parseAsFile(definition, text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
