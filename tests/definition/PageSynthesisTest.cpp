// Default page layout for definitions with groups but no pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DefinitionTestSupport.h"

namespace {

using Def = XMLEffectDefinition;

// A group written as a list of parameter types; each gets its own parameter.
struct GroupSpec {
    // Checks synthesizeDefaultPages, which builds pages for a definition that has ui groups but no
    // pages section. definitionWith writes a document from lists of parameter types, with groups
    // named G1, G2 and on. layout flattens the pages into one line, so each case compares a single
    // string. As the cases show, groups are packed in order into pages of six columns. Each
    // group's width comes from the stacked weight of its parameters, and top-level parameters take
    // room on Main first.
    std::vector<std::string> types;
    // When set, the group's references are wrapped in a single column named c.
    bool inColumn = false;
};

Def definitionWith(const std::vector<std::string>& topLevelTypes, const std::vector<GroupSpec>& groups,
                   const std::string& pages = "") {
    std::string parameters, ui;
    int counter = 0;
    // The counter runs across top-level entries and groups, so every parameter name is unique. No
    // default is written.
    auto addParameter = [&](const std::string& type) {
        const std::string name = "p" + std::to_string(counter++);
        parameters += "<parameter name=\"" + name + "\" type=\"" + type + "\"/>";
        return "<parameter>" + name + "</parameter>";
    };
    for (const std::string& type : topLevelTypes) ui += addParameter(type);
    for (size_t g = 0; g < groups.size(); ++g) {
        std::string refs;
        for (const std::string& type : groups[g].types) refs += addParameter(type);
        if (groups[g].inColumn) refs = "<column name=\"c\">" + refs + "</column>";
        ui += "<group name=\"G" + std::to_string(g + 1) + "\">" + refs + "</group>";
    }
    Def definition;
    const std::string document =
        effectDocument("<parameters>" + parameters + "</parameters><ui>" + ui + "</ui>" + pages + "<pipeline/>");
    // A rejected document fails the test but still returns the definition.
    EXPECT_TRUE(definition.parseFromEmbeddedXML(document.c_str()));
    return definition;
}

// "Main: top G1 G2 | Page 2: G3"
std::string layout(const Def& definition) {
    std::string text;
    for (const Def::UIPageDef& page : definition.getUIPages()) {
        // Pages after the first are joined with " |", giving for example "Main: top G1 | Page 2:
        // G2".
        if (!text.empty()) text += " |";
        text += (text.empty() ? "" : " ") + page.name + ":";
        for (const Def::UIPageItemDef& item : page.items) {
            text += " " + (item.kind == Def::UIPageItemDef::KIND_TOP_LEVEL ? std::string("top") : item.groupName);
        }
    }
    return text;
}

GroupSpec doubles(int n) { return GroupSpec{std::vector<std::string>(static_cast<size_t>(n), "double")}; }

// Traced for "top-level takes room": six top-level doubles need two columns and each ten-double
// group needs two more, so Main holds top, G1 and G2, and G3 starts Page 2. An oversized group
// gets a page to itself: placed after G1 it starts Page 2, and G3 moves on to Page 3.
TEST(PageSynthesis, PacksGroupsIntoPagesOfSixColumns) {
    struct Case {
        const char* what;
        std::vector<std::string> topLevel;
        std::vector<GroupSpec> groups;
        std::string expected;
    };
    const std::vector<std::string> sixChoices(6, "choice");
    const Case cases[] = {
        {"top-level only", {"double", "double"}, {}, "Main: top"},
        {"seven one-column groups", {}, std::vector<GroupSpec>(7, doubles(1)), "Main: G1 G2 G3 G4 G5 G6 | Page 2: G7"},
        // Six choices weigh 12 rows: two per column, three columns.
        {"six choices need three columns", {}, {{sixChoices}, {sixChoices}, {sixChoices}}, "Main: G1 G2 | Page 2: G3"},
        {"five doubles fit one column",
         {},
         {doubles(5), doubles(5), doubles(5), doubles(5), doubles(5), doubles(5), doubles(5)},
         "Main: G1 G2 G3 G4 G5 G6 | Page 2: G7"},
        {"six doubles need two columns",
         {},
         {doubles(6), doubles(6), doubles(6), doubles(6)},
         "Main: G1 G2 G3 | Page 2: G4"},
        // A group wider than a page is never split and goes first on Main.
        {"oversized group first", {}, {doubles(31), doubles(1)}, "Main: G1 | Page 2: G2"},
        {"oversized group later", {}, {doubles(1), doubles(31), doubles(1)}, "Main: G1 | Page 2: G2 | Page 3: G3"},
        // Top-level parameters needing 2 columns count toward Main's budget.
        {"top-level takes room",
         std::vector<std::string>(6, "double"),
         {doubles(10), doubles(10), doubles(1)},
         "Main: top G1 G2 | Page 2: G3"},
        // Column structure does not matter, only the stacked weights.
        {"columns are flattened",
         {},
         {{{"vec2", "vec2", "vec2"}, true}, doubles(5), doubles(5), doubles(5), doubles(5), doubles(1)},
         "Main: G1 G2 G3 G4 G5 | Page 2: G6"},
    };
    for (const Case& c : cases) {
        Def definition = definitionWith(c.topLevel, c.groups);
        definition.synthesizeDefaultPages();
        EXPECT_EQ(layout(definition), c.expected) << c.what;
    }
}

// Explicit pages are kept as written, and a definition without groups gets no pages at all.
TEST(PageSynthesis, LeavesExplicitOrEmptyLayoutsAlone) {
    Def explicitPages = definitionWith({}, {doubles(1), doubles(1)},
                                       "<pages><page name=\"Only\"><group>G2</group>"
                                       "</page></pages>");
    explicitPages.synthesizeDefaultPages();
    EXPECT_EQ(layout(explicitPages), "Only: G2");

    Def empty = definitionWith({}, {});
    empty.synthesizeDefaultPages();
    EXPECT_FALSE(empty.hasUIPages());
}

// One top-level double and six one-column groups: Main holds the top entry and G1 to G5, six items
// in six columns, so G6 goes to Page 2. The per-page count includes the top entry, while the
// totals count groups only.
TEST(PageSynthesis, LogsEachPage) {
    TestLog log;
    Def definition = definitionWith({"double"}, std::vector<GroupSpec>(6, doubles(1)));
    definition.synthesizeDefaultPages();
    const std::string text = log.text();
    EXPECT_NE(text.find("[INFO] synthesizeDefaultPages: auto-generating page layout from 6 groups\n"),
              std::string::npos);
    EXPECT_NE(text.find("[INFO]   Synthesized page 'Main' with 6 group(s), 6 columns\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO]   Synthesized page 'Page 2' with 1 group(s), 1 columns\n"), std::string::npos);
    EXPECT_NE(text.find("[INFO] synthesizeDefaultPages: created 2 page(s) from 6 groups\n"), std::string::npos);
}

}  // namespace
