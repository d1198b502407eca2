/*
 * Picks the stem index a slot keeps when its options change: by name when earlier names are known,
 * otherwise by whether the old index still fits, with 0 as the fallback.
 */
#include "audio/StemChoices.h"

#include <algorithm>

int32_t remapStemChoice(const std::vector<std::string>& previousNames, int32_t previousIndex,
                        const std::vector<std::string>& newNames) {
    if (previousNames.empty())
        return previousIndex >= 0 && previousIndex < static_cast<int32_t>(newNames.size()) ? previousIndex : 0;
    if (previousIndex < 0 || previousIndex >= static_cast<int32_t>(previousNames.size())) return 0;
    // std::find takes the first match, so old {drums, bass} at index 1 against new {bass, bass}
    // gives 0.
    const auto it = std::find(newNames.begin(), newNames.end(), previousNames[static_cast<size_t>(previousIndex)]);
    return it == newNames.end() ? 0 : static_cast<int32_t>(it - newNames.begin());
}

int32_t placeholderStemChoice(int32_t previousIndex) {
    return previousIndex >= 0 && previousIndex <= 15 ? previousIndex : 0;
}
