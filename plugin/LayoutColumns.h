#pragma once
// Column arithmetic of the paged layout: how many columns a group or the
// top-level block fills, and how a page is padded to whole tabs for hosts
// that lay pages out as tabs of fixed width.

#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"

constexpr int ROWS_PER_COLUMN = 5;
constexpr int COLUMNS_PER_TAB = 6;

// Rows one parameter occupies: 2 for "vec2" and "choice", else 1 (also for a
// name that is not a defined parameter).
int parameterRowWeight(const XMLEffectDefinition& definition, const std::string& paramName);

// Packs weights in order into columns of at most ROWS_PER_COLUMN rows; a
// weight that does not fit opens a new column. No weights: 0 columns.
int columnsForWeights(const std::vector<int>& weights);

// Columns of a group: all its columns' parameters, then its direct ones,
// packed as above; a group without parameters counts as 1.
int groupColumnCount(const XMLEffectDefinition& definition, const XMLEffectDefinition::UIGroupDef& group);

// Columns of the top-level parameters; 0 when there are none.
int topLevelColumnCount(const XMLEffectDefinition& definition);

struct TabPadding {
    int usedColumns = 0;
    int paddedColumns = 0;   // smallest multiple of COLUMNS_PER_TAB not below usedColumns
    int paddingColumns = 0;  // paddedColumns - usedColumns
    int tabs = 0;            // paddedColumns / COLUMNS_PER_TAB
};

TabPadding padToTabs(int usedColumns);
