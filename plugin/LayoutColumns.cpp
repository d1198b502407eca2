/*
 * Works out how many columns of ROWS_PER_COLUMN rows a set of parameters fills, weighting each
 * parameter by the rows it takes. The group and top-level counts first collect weights in layout
 * order, then pack them with columnsForWeights. padToTabs then turns a page's column total into
 * whole tabs and the padding they need.
 */
#include "plugin/LayoutColumns.h"

namespace {

void appendWeights(const XMLEffectDefinition& definition, const std::vector<XMLEffectDefinition::UIParameterDef>& refs,
                   std::vector<int>& weights) {
    for (const auto& ref : refs) weights.push_back(parameterRowWeight(definition, ref.name));
}

}  // namespace

int parameterRowWeight(const XMLEffectDefinition& definition, const std::string& paramName) {
    // The last definition of a name is the one the host sees.
    const auto& params = definition.getParameters();
    // Searches from the back, so a name defined twice gets the weight of its last definition.
    for (auto it = params.rbegin(); it != params.rend(); ++it) {
        if (it->name == paramName) return (it->kind == ParamType::Vec2 || it->kind == ParamType::Choice) ? 2 : 1;
    }
    return 1;
}

int columnsForWeights(const std::vector<int>& weights) {
    if (weights.empty()) return 0;
    int columns = 1;
    int height = 0;
    for (int w : weights) {
        // Example: weights {2,2,2,1} give 2, then 4, then 6 > 5, which opens column 2 at height 2,
        // then 3, for 2 columns in all. A single weight above 5 still gets a column of its own.
        if (height + w > ROWS_PER_COLUMN) {
            ++columns;
            height = w;
        } else {
            height += w;
        }
    }
    return columns;
}

int groupColumnCount(const XMLEffectDefinition& definition, const XMLEffectDefinition::UIGroupDef& group) {
    std::vector<int> weights;
    for (const auto& column : group.columns) appendWeights(definition, column.parameters, weights);
    appendWeights(definition, group.parameters, weights);
    // An empty group still counts as 1 column, because it still takes up space on the page.
    return weights.empty() ? 1 : columnsForWeights(weights);
}

int topLevelColumnCount(const XMLEffectDefinition& definition) {
    std::vector<int> weights;
    appendWeights(definition, definition.getUITopLevelParams(), weights);
    return columnsForWeights(weights);
}

TabPadding padToTabs(int usedColumns) {
    TabPadding padding;
    padding.usedColumns = usedColumns < 0 ? 0 : usedColumns;
    // Rounds up to a multiple of 6. Used 7 gives padded 12, padding 5 and 2 tabs. Used 0 gives all
    // zeros, and a negative count is treated as 0.
    padding.paddedColumns = (padding.usedColumns + COLUMNS_PER_TAB - 1) / COLUMNS_PER_TAB * COLUMNS_PER_TAB;
    padding.paddingColumns = padding.paddedColumns - padding.usedColumns;
    padding.tabs = padding.paddedColumns / COLUMNS_PER_TAB;
    return padding;
}
