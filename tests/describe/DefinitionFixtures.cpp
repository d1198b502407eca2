/*
 * Builds a complete effect XML around caller-supplied sections and parses it, so describe tests
 * only write the parts they check.
 */
#include "DefinitionFixtures.h"

#include <gtest/gtest.h>

std::string effectXml(const std::string& sections) {
    return "<effect name=\"Fixture\" category=\"Tests\">" + sections +
           "<pipeline><process name=\"main\"><cuda file=\"main.cu\"/></process></pipeline></effect>";
}

XMLEffectDefinition parseDefinition(const std::string& sections) {
    XMLEffectDefinition definition;
    const std::string xml = effectXml(sections);
    EXPECT_TRUE(definition.parseFromEmbeddedXML(xml.c_str())) << xml;
    return definition;
}
