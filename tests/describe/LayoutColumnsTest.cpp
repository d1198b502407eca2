/*
 * Checks the column arithmetic behind the parameter layout: packing row weights into columns of
 * five rows, padding a used column count up to whole tabs of six columns, and counting the columns
 * that a definition's UI groups and its top-level parameters need. The last test builds a
 * definition from XML produced by two small generators and checks the groups in declaration order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DefinitionFixtures.h"
#include "plugin/LayoutColumns.h"

namespace {

// Emits count parameter declarations named prefix0, prefix1 and so on; choice parameters get a
// single option child and the other types are self-closing.
std::string params(const std::string& type, int count, const std::string& prefix) {
    std::string xml;
    for (int i = 0; i < count; ++i) {
        xml += "<parameter name=\"" + prefix + std::to_string(i) + "\" type=\"" + type + "\"";
        xml += type == "choice" ? "><option value=\"a\"/></parameter>" : "/>";
    }
    return xml;
}

// Emits matching references to those parameters for use inside a <ui> group.
std::string refs(int count, const std::string& prefix) {
    std::string xml;
    for (int i = 0; i < count; ++i) xml += "<parameter>" + prefix + std::to_string(i) + "</parameter>";
    return xml;
}

// A parameter's weight is its row count and a column holds five rows. {1,2,2,2}: 1+2+2 fills five
// rows and the last 2 opens a second column. {2,2,2,2,2,2}: a third 2 would need six rows, so two
// fit per column and three columns are needed.
TEST(LayoutColumns, PacksWeightsIntoColumnsOfFiveRows) {
    const struct {
        std::vector<int> weights;
        int columns;
    } cases[] = {
        {{}, 0},
        {{1, 1, 1, 1, 1}, 1},
        {{1, 1, 1, 1, 1, 1}, 2},
        {{2, 2, 2, 2, 2, 2}, 3},  // two double-row parameters per column
        {{2, 2, 1}, 1},
        {{1, 2, 2, 2}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnsForWeights(c.weights), c.columns) << ::testing::PrintToString(c.weights);
}

// Used columns round up to a multiple of six, padding is the difference and tabs are padded/6. For
// example, 7 used gives 12 padded, 5 padding and 2 tabs, while 0 stays 0.
TEST(LayoutColumns, PadsPagesToWholeTabsOfSixColumns) {
    const struct {
        int used, padded, padding, tabs;
    } cases[] = {{0, 0, 0, 0}, {1, 6, 5, 1}, {6, 6, 0, 1}, {7, 12, 5, 2}, {12, 12, 0, 2}, {13, 18, 5, 3}};
    for (const auto& c : cases) {
        const TabPadding pad = padToTabs(c.used);
        EXPECT_EQ(pad.paddedColumns, c.padded) << c.used;
        EXPECT_EQ(pad.paddingColumns, c.padding) << c.used;
        EXPECT_EQ(pad.tabs, c.tabs) << c.used;
    }
}

// The expected counts imply weights of 2 for choice and vec2 and 1 for double and int. Six choices
// make 12 rows, two per column, so 3 columns; "Mixed" is 2+2+1 = 5 rows, so 1 column; "Split" is
// 1+1+2 = 4 rows, so 1 column despite its two declared columns.
TEST(LayoutColumns, CountsGroupColumnsFromParameterWeights) {
    const XMLEffectDefinition def = parseDefinition(
        "<parameters>" + params("choice", 6, "c") + params("double", 6, "d") + params("vec2", 1, "v") +
        params("int", 1, "i") +
        "</parameters><ui>"
        "<group name=\"Choices\">" +
        refs(6, "c") +
        "</group>"
        "<group name=\"FiveDoubles\">" +
        refs(5, "d") +
        "</group>"
        "<group name=\"SixDoubles\">" +
        refs(6, "d") +
        "</group>"
        // The definition's own column split does not count, only the rows.
        "<group name=\"Split\"><column name=\"a\"><parameter>d0</parameter></column>"
        "<column name=\"b\"><parameter>d1</parameter></column><parameter>v0</parameter></group>"
        "<group name=\"Mixed\"><parameter>v0</parameter><parameter>c0</parameter><parameter>i0</parameter></group>"
        "<parameter>d0</parameter><parameter>v0</parameter><parameter>c1</parameter>"
        "</ui>");
    const auto& groups = def.getUIGroups();
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groupColumnCount(def, groups[0]), 3);
    EXPECT_EQ(groupColumnCount(def, groups[1]), 1);
    EXPECT_EQ(groupColumnCount(def, groups[2]), 2);
    EXPECT_EQ(groupColumnCount(def, groups[3]), 1);
    EXPECT_EQ(groupColumnCount(def, groups[4]), 1);
    EXPECT_EQ(topLevelColumnCount(def), 1);  // 1 + 2 + 2 rows

    // An empty group still takes one column, an unknown parameter name weighs one row, and an
    // empty definition needs no top-level columns.
    XMLEffectDefinition::UIGroupDef empty;
    EXPECT_EQ(groupColumnCount(def, empty), 1);
    EXPECT_EQ(parameterRowWeight(def, "not_a_parameter"), 1);
    EXPECT_EQ(topLevelColumnCount(parseDefinition("")), 0);
}

}  // namespace
