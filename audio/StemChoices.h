#pragma once
// Keeping each slot's "Stem" choice on the same stem when a new analysis
// brings other stem names.

#include <cstdint>
#include <string>
#include <vector>

// The index to select after the options became newNames. With earlier names
// known, the stem that was selected keeps its selection by name (0 when the
// new analysis lacks it); without them the index stays when it still fits.
int32_t remapStemChoice(const std::vector<std::string>& previousNames, int32_t previousIndex,
                        const std::vector<std::string>& newNames);

// The index to select when the options go back to the 16 placeholders.
int32_t placeholderStemChoice(int32_t previousIndex);
